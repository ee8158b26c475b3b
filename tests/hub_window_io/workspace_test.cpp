// Saving a volume's display array to the host's workspace.
#include <QStatusBar>

#include "hub_window/window_fixture.h"
#include "io_fixture.h"
#include "orrery/app/host_window.h"
#include "orrery/app/workspace_dock.h"
#include "orrery/workspace/app_context.h"
#include "orrery/workspace/app_context_of.h"
#include "orrery/workspace/workspace_manager.h"

namespace kestrel::test {
namespace {

// Scripted dialogs that also note the text a text prompt starts with.
class PromptDialogs : public ScriptedDialogs {
 public:
  // The starting text of each prompt, in the order the prompts were asked.
  std::vector<QString> initial_texts;
  bool accept_suggestion = false;  // confirm the text the prompt starts with
  // The starting text is recorded first. When accept_suggestion is set, it is returned as the
  // answer; otherwise the base class supplies its scripted answer.
  std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                    const QString& text) override {
    initial_texts.push_back(text);
    if (accept_suggestion) return text;
    return ScriptedDialogs::text_input(parent, title, label, text);
  }
};

class WorkspaceSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // A raw pointer is kept before ownership passes to set_dialogs, which returns the previous
    // seam for TearDown to reinstall.
    auto seam = std::make_unique<PromptDialogs>();
    dialogs = seam.get();
    previous = set_dialogs(std::move(seam));
    host = std::make_unique<QWidget>();
    context = new orrery::AppContext(host.get());
    orrery::set_app_context(host.get(), context);
    // The window is a child of host, which also has the app context set, so the window can find
    // the workspace through it.
    window = new KestrelExtensionWidget(host.get());
  }
  void TearDown() override {
    // Resetting host deletes the window before the previous dialogs are put back.
    host.reset();
    set_dialogs(std::move(previous));
  }

  // Adds a volume named `name` whose voxels are 0, 1, 2, ... (8-bit).
  int add_volume(const QString& name) {
    auto data = orrery::NdArray::generate<std::uint8_t>({2, 3, 4}, [](std::span<std::uint8_t> out) {
      // Value i x 10 fits in 8 bits for all 24 voxels, up to 230. Index {1, 2, 3} is flat 12 + 8 +
      // 3 = 23, giving 230, and {0, 0, 3} gives 30.
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 10);
    });
    return window->scan_registry->add_volume(std::make_shared<ScanGrid>(data, Triple{1, 1, 1}, Triple{0, 0, 0}, name));
  }
  std::vector<ScriptedDialogs::Asked> boxes() const {
    std::vector<ScriptedDialogs::Asked> shown;
    for (const auto& asked : dialogs->asked)
      if (asked.kind == "message") shown.push_back(asked);
    return shown;
  }
  orrery::WorkspaceManager& workspace() { return *context->workspace_manager(); }
  QString status() const { return window->status_bar->currentMessage(); }

  PromptDialogs* dialogs = nullptr;
  std::unique_ptr<DialogSeam> previous;
  orrery::ScopedLogCapture logs;
  std::unique_ptr<QWidget> host;
  orrery::AppContext* context = nullptr;
  KestrelExtensionWidget* window = nullptr;
};

TEST_F(WorkspaceSave, SavesTheDisplayArrayUnderTheTrimmedName) {
  const int index = add_volume("head scan");
  // The padded answer must be saved as "vol_1". The space in "head scan" becomes an underscore in
  // the suggestion.
  dialogs->texts.push_back("  vol_1  ");
  window->_on_volume_save_to_workspace_requested(index);

  ASSERT_EQ(dialogs->initial_texts, (std::vector<QString>{"head_scan"}));
  EXPECT_EQ(dialogs->asked.back().title, "Save to Workspace");
  EXPECT_EQ(dialogs->asked.back().text, "Enter variable name:");
  const auto saved = workspace().variable("vol_1");
  ASSERT_TRUE(saved && saved->array());
  const orrery::NdArray& array = *saved->array();
  EXPECT_EQ(array.dtype(), orrery::DType::UInt8);
  EXPECT_EQ(array.shape(), (orrery::Shape{2, 3, 4}));
  EXPECT_EQ(array.to_doubles(), window->scan_registry->get_volume(index)->raw_scan_grid().to_doubles());
  EXPECT_EQ(array.at({1, 2, 3}), 230.0);
  EXPECT_EQ(status(), "Saved volume to workspace variable 'vol_1'");
  EXPECT_EQ(logs.count_containing("Saved volume 0 raw data to workspace variable 'vol_1'"), 1);
  EXPECT_TRUE(boxes().empty());

  // Saved as displayed, and later changes of the volume do not reach the saved variable.
  window->scan_registry->get_volume(index)->set_display_range(0.0, 100.0);
  // After a display-range change and a z flip, the saved value at {1, 2, 3} stays 230.
  window->scan_registry->get_volume(index)->apply_axis_transform("flip_z");
  EXPECT_EQ(workspace().variable("vol_1")->array()->at({1, 2, 3}), 230.0);
  dialogs->texts.push_back("vol_1");
  window->_on_volume_save_to_workspace_requested(index);
  // Saving again under the same name replaces the variable, so the workspace still lists one name.
  EXPECT_EQ(workspace().variable("vol_1")->array()->to_doubles(),
            window->scan_registry->get_volume(index)->raw_scan_grid().to_doubles())
      << "a second save replaces the first";
  EXPECT_EQ(workspace().variable_names(), QStringList{"vol_1"});
}

TEST_F(WorkspaceSave, TheSuggestedNameIsTheSanitisedVolumeName) {
  const int index = add_volume("2 head-scan.tif");
  dialogs->accept_suggestion = true;
  window->_on_volume_save_to_workspace_requested(index);
  // Characters that are not allowed become underscores, and because the name starts with a digit
  // it gains a "var_" prefix.
  EXPECT_EQ(workspace().variable_names(), QStringList{"var_2_head_scan_tif"});
  const auto saved = workspace().variable("var_2_head_scan_tif");
  ASSERT_TRUE(saved && saved->array());
  EXPECT_EQ(saved->array()->dtype(), orrery::DType::UInt8);
  EXPECT_EQ(saved->array()->at({0, 0, 3}), 30.0);
}

TEST_F(WorkspaceSave, SuggestionsComeFromTheNameOrTheIndex) {
  add_volume("Untitled");
  add_volume("x");
  const int unnamed = add_volume("");
  // Nothing is queued, so both prompts are cancelled. "Untitled" is suggested unchanged, while the
  // empty name falls back to the index, 2.
  window->_on_volume_save_to_workspace_requested(0);
  window->_on_volume_save_to_workspace_requested(unnamed);
  EXPECT_EQ(dialogs->initial_texts, (std::vector<QString>{"Untitled", "volume_2"}));
  EXPECT_TRUE(workspace().variable_names().isEmpty()) << "cancelled";
  // Confirming an empty name saves nothing and shows no box.
  dialogs->texts.push_back(QString());
  window->_on_volume_save_to_workspace_requested(0);
  EXPECT_TRUE(workspace().variable_names().isEmpty()) << "confirmed empty";
  EXPECT_TRUE(boxes().empty());
}

TEST_F(WorkspaceSave, NamesThatAreNotIdentifiersAreRefused) {
  const int index = add_volume("v");
  for (const QString name : {"   ", "_", "1vol", "my vol", "my-vol", "<b>x</b>", "__import__('os')"}) {
    SCOPED_TRACE(name.toStdString());
    dialogs->asked.clear();
    dialogs->texts.push_back(name);
    window->_on_volume_save_to_workspace_requested(index);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Invalid Name");
    EXPECT_TRUE(boxes()[0].text.contains("letters, numbers and underscores")) << boxes()[0].text.toStdString();
    // Each refused name shows one box, and the prompt is not asked a second time.
    EXPECT_EQ(dialogs->count("text"), 1) << "the prompt is not shown again";
  }
  for (const QString name : {"_vol", "vol1", "für"}) {
    dialogs->texts.push_back(name);
    window->_on_volume_save_to_workspace_requested(index);
  }
  // "für" is accepted, so letters outside ASCII count as letters. The expected order differs from
  // the order of saving.
  EXPECT_EQ(workspace().variable_names(), (QStringList{"_vol", "für", "vol1"}));
}

TEST_F(WorkspaceSave, MissingDataOrWorkspaceAndFailedWritesAreReported) {
  // With no volumes, index 5 has no data and gets the "No Data" box.
  window->_on_volume_save_to_workspace_requested(5);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].title, "No Data");
  EXPECT_EQ(boxes()[0].text, "No raw volume data available to save.");

  // A component that is not the workspace manager fails inside the write.
  const int index = add_volume("v");
  QObject impostor;
  // A plain QObject registered as the workspace manager lets the prompt succeed, so the failure
  // happens inside the write.
  context->register_component("workspace_manager", &impostor);
  dialogs->asked.clear();
  dialogs->texts.push_back("vol");
  window->_on_volume_save_to_workspace_requested(index);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].title, "Save Error");
  EXPECT_TRUE(boxes()[0].text.startsWith("Failed to save to workspace:\n")) << boxes()[0].text.toStdString();
  // The heading "Failed to save to workspace:\n" is 29 characters long, so a longer text carries a
  // reason after it.
  EXPECT_GT(boxes()[0].text.size(), 29);
  EXPECT_EQ(status(), "Failed to save volume to workspace");
  EXPECT_TRUE(logs.records(QtCriticalMsg).empty()) << "the save failure is not logged";

  // No component at all, and no context at all: asked before any prompt.
  context->register_component("workspace_manager", nullptr);
  // This widget has no host and so no context. Both it and the window whose component is now null
  // must be refused before any prompt.
  KestrelExtensionWidget alone;
  alone.scan_registry->add_volume(small_grid(2, 2, 2));
  for (KestrelExtensionWidget* target : {window, &alone}) {
    dialogs->asked.clear();
    if (target == window)
      target->_on_volume_save_to_workspace_requested(index);
    else
      target->_on_volume_save_to_workspace_requested(0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Workspace Not Available");
    EXPECT_EQ(boxes()[0].text, "Cannot access workspace manager.");
    EXPECT_EQ(dialogs->count("text"), 0);
  }
}

TEST(WorkspaceSaveInHost, TheHostsWorkspaceListShowsTheSavedVariable) {
  ScopedScriptedDialogs dialogs;
  orrery::HostWindow host;
  auto* window = new KestrelExtensionWidget(&host);
  host.setCentralWidget(window);
  window->scan_registry->add_volume(small_grid(3, 4, 5));
  dialogs->texts.push_back("saved_head");
  window->_on_volume_save_to_workspace_requested(0);
  // Each dock row holds the variable's name, its shape as a tuple and its element type.
  const QList<QStringList> rows = host.workspace_dock()->rows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0], (QStringList{"saved_head", "(3, 4, 5)", "uint8"}));
}

}  // namespace
}  // namespace kestrel::test
