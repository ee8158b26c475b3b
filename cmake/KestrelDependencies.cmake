# Every external package of the build, found once. Their headers are system includes,
# so our warnings apply to our code only.
find_package(MPI COMPONENTS C)  # must precede VTK on Debian
find_package(VTK 9.1 REQUIRED COMPONENTS
  CommonColor CommonCore CommonDataModel CommonExecutionModel CommonMath CommonMisc
  CommonSystem CommonTransforms
  FiltersCore FiltersExtraction FiltersGeneral FiltersGeometry FiltersHybrid FiltersModeling
  FiltersSources FiltersTexture
  ImagingCore ImagingGeneral ImagingMath ImagingSources ImagingStencil
  InteractionStyle InteractionWidgets
  IOImage IOLegacy
  RenderingAnnotation RenderingCore RenderingFreeType RenderingOpenGL2
  RenderingVolume RenderingVolumeOpenGL2 RenderingLOD
)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Test Concurrent)
# The tests never look for data by their own folder; Qt's per-folder test-case macros would keep
# one precompiled header from serving every test program.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
find_package(nlohmann_json 3 REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale)
pkg_check_modules(MATIO REQUIRED IMPORTED_TARGET matio)
find_package(TIFF REQUIRED)
find_package(HDF5 REQUIRED COMPONENTS C)
if(KESTREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KESTREL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Warnings for our own targets.
# Options structs are filled with designated initialisers that leave the rest at their defaults.
set(KESTREL_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers)

# ITK is large: only the tests that write DICOM need all of its IO (scan_grid finds the three
# readers it uses itself).
macro(kestrel_find_itk)
  if(NOT ITK_FOUND)
    find_package(ITK REQUIRED COMPONENTS ITKCommon ITKIOImageBase ITKIOGDCM ITKImageIO)
    include(${ITK_USE_FILE})
  endif()
endmacro()
