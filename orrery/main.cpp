// The stand-in host: sets up its services, loads the Kestrel extension and opens the files
// named on the command line in it.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "orrery/app/extension_loader.h"
#include "orrery/app/host_services.h"
#include "orrery/app/host_window.h"
#include "orrery/utils/readers/native_path.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orrery"));
  QApplication::setOrganizationName(QStringLiteral("Kestrel"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Stand-in imaging host running the Kestrel viewer."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Volume files to open in Kestrel."),
                               QStringLiteral("[FILE...]"));
  const QCommandLineOption extension_option(
      QStringLiteral("extension"),
      QStringLiteral("Extension library to load (default: $%1, else the build tree's hub_window).")
          .arg(QLatin1String(orrery::kExtensionPathVariable)),
      QStringLiteral("library"));
  const QCommandLineOption quit_option(
      QStringLiteral("quit-after-start"),
      QStringLiteral("Quit once the window is up and the files are delivered; the exit status tells whether the "
                     "extension loaded."));
  parser.addOption(extension_option);
  parser.addOption(quit_option);
  // From argv's bytes: Qt's own argument list decodes them as UTF-8 and loses the bytes of file
  // names that are not.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << orrery::readers::path_from_native(QByteArray(argv[i]));
  parser.process(arguments);

  orrery::install_host_services(app);

  orrery::HostWindow window;
  const QString library =
      parser.isSet(extension_option) ? parser.value(extension_option) : orrery::default_extension_library();
  window.load_extension(library);
  window.show();

  const QStringList files = parser.positionalArguments();
  const bool quit_after_start = parser.isSet(quit_option);
  // Files arrive once the event loop runs and the extension window is on screen, as a user's would.
  QTimer::singleShot(0, &window, [&window, files, quit_after_start] {
    window.deliver_files(files);
    if (quit_after_start) QCoreApplication::exit(window.extension_error().isEmpty() ? 0 : 1);
  });
  return app.exec();
}
