# Installs the build into a fresh prefix and runs the installed tool: the
# binary, the manual page and the bash completion must all be there, and
# help must work from the installed binary.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                --component cli
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(file bin/varnex share/man/man1/varnex.1 share/bash-completion/completions/varnex)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/varnex help repair
                RESULT_VARIABLE status OUTPUT_VARIABLE help)
if(NOT status EQUAL 0 OR NOT help MATCHES "usage: varnex repair")
  message(FATAL_ERROR "installed varnex help repair: ${status}\n${help}")
endif()
file(READ ${PREFIX}/share/man/man1/varnex.1 man)
if(NOT man MATCHES "^\\.\\\\\" The manual page" OR man MATCHES "@PROJECT_VERSION@")
  message(FATAL_ERROR "installed manual page is not the configured one")
endif()
file(REMOVE_RECURSE ${PREFIX})
