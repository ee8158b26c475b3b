# kestrel_module(NAME [UI] [PRECOMPILE header] [LINKS target...])
#
# One shared library per deliverable module, built from every source in its folder
# (orrery_ext_kestrel/NAME or orrery_ext_kestrel/ui/NAME) and placed in the package folder
# of the build tree, where an $ORIGIN run path lets the modules find each other.
# The module's only plain C symbol is its entry point, kestrel_init_NAME.
# PRECOMPILE names the header most of a large module's sources include (its class header),
# compiled once for the module.
function(kestrel_module name)
  cmake_parse_arguments(ARG "UI" "PRECOMPILE" "LINKS" ${ARGN})
  set(out_dir ${CMAKE_BINARY_DIR}/orrery_ext_kestrel)
  if(ARG_UI)
    set(out_dir ${out_dir}/ui)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} SHARED ${sources})
  target_compile_options(${name} PRIVATE ${KESTREL_WARNINGS})
  target_include_directories(${name} PUBLIC ${KESTREL_PACKAGE_DIR})
  target_link_libraries(${name} PUBLIC kestrel_support ${ARG_LINKS})
  kestrel_output_in_package(${name} ${out_dir})
  kestrel_vtk_autoinit(${name} ${ARG_LINKS})
  if(ARG_PRECOMPILE)
    target_precompile_headers(${name} PRIVATE ${KESTREL_PACKAGE_DIR}/${ARG_PRECOMPILE})
    # Loading the header costs a small source more than it saves: only its includers take it.
    foreach(source ${sources})
      if(source MATCHES "\\.cpp$")
        file(READ ${source} text)
        string(FIND "${text}" "#include \"${ARG_PRECOMPILE}\"" found)
        if(found EQUAL -1)
          set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endforeach()
  endif()
endfunction()

function(kestrel_output_in_package target out_dir)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${out_dir}
    PREFIX "lib"
    BUILD_RPATH "\$ORIGIN;\$ORIGIN/..;\$ORIGIN/../lib;\$ORIGIN/../../lib"
    INSTALL_RPATH "\$ORIGIN;\$ORIGIN/..")
endfunction()

# What every test program and the shared precompiled header are compiled with; both must match
# for the header to be taken. Test code is compiled without optimisation (still sanitized): it is
# glue around the modules, which keep theirs, and it is most of the build.
function(kestrel_test_compile_settings name)
  # -Winvalid-pch: a flag that differs from the shared header's silently costs the whole saving.
  target_compile_options(${name} PRIVATE ${KESTREL_WARNINGS} -Winvalid-pch)
  # Test code declares no QObject classes (the support library's own are moc'ed there); the moc
  # step would only compile an empty file against the whole precompiled header.
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  if(KESTREL_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # Test programs link all of VTK, so every object factory is registered.
  target_link_libraries(${name} PRIVATE kestrel_test_support ${VTK_LIBRARIES})
  vtk_module_autoinit(TARGETS ${name} MODULES ${VTK_LIBRARIES})
endfunction()

# kestrel_test(NAME [GL] [SERIAL] SOURCES file... LINKS target...)
#
# A GoogleTest program whose tests ctest discovers one by one. Unit tests run on Qt's
# offscreen platform; GL tests need a display (scripts/test runs ctest under xvfb-run).
# SERIAL tests measure real time (throttles, debounces) and run with nothing beside them.
function(kestrel_test name)
  cmake_parse_arguments(ARG "GL;SERIAL" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kestrel_test_compile_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  target_precompile_headers(${name} REUSE_FROM kestrel_test_headers)
  # A program's test files compiled as one unit share the work of their common headers and
  # templates: about half the time of compiling them one by one.
  if(KESTREL_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  set_target_properties(${name} PROPERTIES BUILD_RPATH
    "${CMAKE_BINARY_DIR}/orrery_ext_kestrel;${CMAKE_BINARY_DIR}/orrery_ext_kestrel/ui;${CMAKE_BINARY_DIR}/lib")
  if(ARG_GL)
    set(label gl)
    set(platform xcb)
  else()
    set(label unit)
    set(platform offscreen)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${name}."
    PROPERTIES
      LABELS ${label}
      TIMEOUT ${ARG_TIMEOUT}
      RUN_SERIAL ${serial}
      ENVIRONMENT "QT_QPA_PLATFORM=${platform}")
endfunction()

# Registers the object factories (OpenGL implementations and the like) of the VTK modules that
# a target links directly; a mapper made without them has no OpenGL implementation.
function(kestrel_vtk_autoinit target)
  set(vtk_modules)
  foreach(item ${ARGN})
    if(item MATCHES "^VTK::")
      list(APPEND vtk_modules ${item})
    endif()
  endforeach()
  if(vtk_modules)
    vtk_module_autoinit(TARGETS ${target} MODULES ${vtk_modules})
  endif()
endfunction()
