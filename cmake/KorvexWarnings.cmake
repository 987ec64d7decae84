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

# korvex_test(name DEPS ... SOURCES ...): one GoogleTest executable registered with ctest.
function(korvex_test name)
  cmake_parse_arguments(ARG "QT_MOC" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvex_test_support GTest::gtest GTest::gtest_main
                                        korvex_options)
  target_compile_definitions(${name} PRIVATE
    KORVEX_FIXTURES_DIR="${KORVEX_FIXTURES_DIR}"
    KORVEX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  if(ARG_QT_MOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()

# korvex_layer(name DIR dir [RECURSE] [QT_MOC] DEPS ...): a layer library from every .cpp in a folder.
# A folder without sources yet gives an interface library, so the link graph is complete from day one.
function(korvex_layer name)
  cmake_parse_arguments(ARG "RECURSE;QT_MOC" "DIR" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    # A recursive layer must not swallow a ui/ subfolder, which is a library of its own.
    list(FILTER srcs EXCLUDE REGEX "/ui/")
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  endif()
  if(srcs)
    if(ARG_QT_MOC)
      korvex_library(${name} QT_MOC SOURCES ${srcs} DEPS ${ARG_DEPS})
    else()
      korvex_library(${name} SOURCES ${srcs} DEPS ${ARG_DEPS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# korvex_layer_tests(name DIR dir [QT_MOC] DEPS ...): one test executable from every *_test.cpp.
function(korvex_layer_tests name)
  cmake_parse_arguments(ARG "QT_MOC" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(srcs)
    if(ARG_QT_MOC)
      korvex_test(${name} QT_MOC SOURCES ${srcs} DEPS ${ARG_DEPS})
    else()
      korvex_test(${name} SOURCES ${srcs} DEPS ${ARG_DEPS})
    endif()
  endif()
endfunction()
