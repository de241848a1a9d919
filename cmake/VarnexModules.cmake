# Helpers that keep every module's build description to one line.
#
# varnex_add_module(NAME DIR DEPS...) builds the static library varnex_NAME
# from every .cpp file in DIR (not recursive) and links it to DEPS.
# varnex_add_test_dir(NAME DIR LIBS... [LABELS ...]) builds one GoogleTest
# executable test_NAME from every .cpp file in DIR and registers its tests.

function(varnex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    -Wno-missing-field-initializers)
  if(VARNEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # g++ 12 reports std::string appends as overlapping copies at -O3 (a
    # known false positive of its restrict and string-overflow analysis);
    # they stay warnings there instead of failing a Release build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=restrict
                             -Wno-error=stringop-overflow)
    endif()
  endif()
endfunction()

if(VARNEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(varnex_add_module name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(varnex_${name} STATIC ${sources})
  add_library(varnex::${name} ALIAS varnex_${name})
  target_include_directories(varnex_${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(varnex_${name} PUBLIC ${ARGN})
  set_target_properties(varnex_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  varnex_warnings(varnex_${name})
endfunction()

function(varnex_add_test_dir name dir)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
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
