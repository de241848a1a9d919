# Helpers that keep every module's build description short.
#
# varnex_add_module(NAME SOURCES files... DEPS targets...) builds the static
# library varnex_NAME from the listed files (relative to the calling
# directory) and links it to DEPS. The module sees the repository root
# privately; what it publishes is the public include/ directory only.
# varnex_add_test_dir(NAME DIR TESTS files... LIBS... [LABELS ...]) builds one
# GoogleTest executable test_NAME from the listed files in DIR and registers
# its tests.
# varnex_check_listed(DIRS...) stops the configure step when a .cpp file
# under one of DIRS belongs to no target, so a new file is never silently
# left out of the build (or a new test out of CTest).

function(varnex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    -Wno-missing-field-initializers)
  if(VARNEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # g++ 12 reports std::string appends as overlapping copies, and sorts of
    # byte vectors as over-long memcmp reads, at -O3 (known false positives
    # of its restrict and string-overflow/overread analysis); they stay
    # warnings there instead of failing a Release build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=restrict
                             -Wno-error=stringop-overflow -Wno-error=stringop-overread)
    endif()
  endif()
endfunction()

if(VARNEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every module's and the component layer's objects go into the one library
# a program links (libvarnex.a); this property collects them.
set_property(GLOBAL PROPERTY VARNEX_LIBRARY_PARTS "")

function(varnex_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(varnex_${name} STATIC ${M_SOURCES})
  add_library(varnex::${name} ALIAS varnex_${name})
  target_include_directories(varnex_${name}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(varnex_${name} PUBLIC ${M_DEPS})
  set_target_properties(varnex_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  varnex_warnings(varnex_${name})
  set_property(GLOBAL APPEND PROPERTY VARNEX_LIBRARY_PARTS varnex_${name})
  set(VARNEX_ENGINE_MODULES ${VARNEX_ENGINE_MODULES} ${name} PARENT_SCOPE)
endfunction()

function(varnex_add_test_dir name dir)
  cmake_parse_arguments(T "" "" "TESTS;LIBS;LABELS" ${ARGN})
  list(TRANSFORM T_TESTS PREPEND ${dir}/)
  add_executable(test_${name} ${T_TESTS})
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main
                        GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/tests)
  varnex_warnings(test_${name})
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300
    DISCOVERY_TIMEOUT 60)
endfunction()

function(_varnex_listed_sources dir out)
  set(sources)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(target_sources ${target} SOURCES)
    foreach(file IN LISTS target_sources)
      if(NOT file MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${source_dir} NORMALIZE)
        list(APPEND sources ${file})
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _varnex_listed_sources(${subdir} sub_sources)
    list(APPEND sources ${sub_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(varnex_check_listed)
  _varnex_listed_sources(${PROJECT_SOURCE_DIR} listed)
  set(present)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND present ${found})
  endforeach()
  list(REMOVE_ITEM present ${listed})
  if(present)
    list(JOIN present "\n  " missing)
    message(FATAL_ERROR "varnex: these files belong to no target:\n  ${missing}")
  endif()
endfunction()
