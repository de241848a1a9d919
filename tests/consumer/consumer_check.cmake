# Builds the consumer project (this directory) against an installed Varnex
# and runs it on a fresh demo database; then builds the same program with
# the flags of `pkg-config --static varnex` and runs that too.
#   cmake -DPREFIX=<dir> -DBUILD_DIR=<varnex build> ... -P consumer_check.cmake
#       installs the build's dev component into PREFIX first (emptied);
#   cmake -DPREFIX=/usr ... -P consumer_check.cmake
#       uses what is installed there (the libvarnex-dev package).
# Other variables: WORK (scratch directory, emptied), VARNEX (a varnex tool
# that makes the demo database), CXX (the compiler), GENERATOR.
foreach(var PREFIX WORK VARNEX CXX GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "consumer_check.cmake needs -D${var}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(DEFINED BUILD_DIR)
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component dev)
endif()
foreach(file include/varnex/varnex_table.h include/varnex/errors.h)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${PREFIX}/${file}")
  endif()
endforeach()
file(GLOB headers ${PREFIX}/include/varnex/*.h)
foreach(header IN LISTS headers)
  file(STRINGS ${header} engine_includes REGEX "#include \"(engine|components)/")
  if(engine_includes)
    message(FATAL_ERROR "${header} needs a header that is not installed: ${engine_includes}")
  endif()
endforeach()

run(${VARNEX} create-demo ${WORK}/demo)

# 1. find_package(Varnex)
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${PREFIX})
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${WORK}/build/varnex_consumer ${WORK}/demo)
message(STATUS "find_package(Varnex) consumer:\n${run_output}")

# 2. pkg-config --static varnex
file(GLOB pc_file ${PREFIX}/lib/pkgconfig/varnex.pc ${PREFIX}/lib/*/pkgconfig/varnex.pc)
list(GET pc_file 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs --static varnex)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++20 -o ${WORK}/varnex_consumer_pc ${CMAKE_CURRENT_LIST_DIR}/verify_demo.cpp
    ${flags})
run(${WORK}/varnex_consumer_pc ${WORK}/demo)
message(STATUS "pkg-config consumer:\n${run_output}")
file(REMOVE_RECURSE ${WORK})
