# Common compile settings for every Korvex target.
add_library(korvex_options INTERFACE)
target_compile_options(korvex_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(KORVEX_SANITIZE)
  target_compile_options(korvex_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
  target_link_options(korvex_options INTERFACE -fsanitize=address,undefined)
endif()

# korvex_library(name DEPS ... SOURCES ...): a static library of one layer folder.
function(korvex_library name)
  cmake_parse_arguments(ARG "QT_MOC" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE korvex_options)
  if(ARG_QT_MOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# Fixtures written by other programs sit beside the repository (../shared/fixtures); a git
# worktree one folder deeper (../wt/NAME) finds them one level further up.
if(NOT KORVEX_FIXTURES_DIR)
  get_filename_component(_fixtures "${PROJECT_SOURCE_DIR}/../shared/fixtures" ABSOLUTE)
  if(NOT EXISTS "${_fixtures}")
    get_filename_component(_fixtures "${PROJECT_SOURCE_DIR}/../../shared/fixtures" ABSOLUTE)
  endif()
  set(KORVEX_FIXTURES_DIR "${_fixtures}" CACHE PATH "Fixtures written by other programs")
endif()

# korvex_test(name [QUICK] DEPS ... SOURCES ...): one GoogleTest executable registered with
# ctest; its tests carry the executable's name as a label, and "quick" with QUICK (a run of
# seconds: `ctest --preset debug -L quick`).
function(korvex_test name)
  cmake_parse_arguments(ARG "QT_MOC;QUICK" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvex_test_support GTest::gtest GTest::gtest_main
                                        korvex_options)
  target_compile_definitions(${name} PRIVATE
    KORVEX_FIXTURES_DIR="${KORVEX_FIXTURES_DIR}"
    KORVEX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  if(ARG_QT_MOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  # Labels and environment are set from a file of their own, read after the discovered tests:
  # list values do not survive gtest_discover_tests' PROPERTIES.
  set(labels ${name})
  if(ARG_QUICK)
    list(APPEND labels quick)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props}" "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES "
                        "LABELS \"${labels}\" ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# korvex_layer(name DIR dir [RECURSE] [QT_MOC] DEPS ...): a layer library from every .cpp in a folder.
# A layer is declared only over a folder with sources.
function(korvex_layer name)
  cmake_parse_arguments(ARG "RECURSE;QT_MOC" "DIR" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    # A recursive layer must not swallow a ui/ subfolder, which is a library of its own.
    list(FILTER srcs EXCLUDE REGEX "/ui/")
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    message(FATAL_ERROR "${name}: no sources in ${ARG_DIR}")
  endif()
  if(ARG_QT_MOC)
    korvex_library(${name} QT_MOC SOURCES ${srcs} DEPS ${ARG_DEPS})
  else()
    korvex_library(${name} SOURCES ${srcs} DEPS ${ARG_DEPS})
  endif()
endfunction()

# korvex_layer_tests(name DIR dir [QT_MOC] [QUICK] DEPS ...): one test executable from every
# .cpp of the folder.
function(korvex_layer_tests name)
  cmake_parse_arguments(ARG "QT_MOC;QUICK" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  set(flags)
  foreach(flag QT_MOC QUICK)
    if(ARG_${flag})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  if(srcs)
    korvex_test(${name} ${flags} SOURCES ${srcs} DEPS ${ARG_DEPS})
  endif()
endfunction()
