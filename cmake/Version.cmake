# The source revision comes from git when built from a checkout, else a fixed value.
set(OCEL_COMMIT_HASH "0000000000000000000000000000000000000000")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE git_hash OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_rc ERROR_QUIET)
  if(git_rc EQUAL 0 AND git_hash MATCHES "^[0-9a-f]+$")
    string(LENGTH "${git_hash}" hash_len)
    if(hash_len EQUAL 40)
      set(OCEL_COMMIT_HASH "${git_hash}")
    endif()
  endif()
  # Reconfigure when HEAD moves so the published revision stays current.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/.git/HEAD)
  if(EXISTS ${CMAKE_SOURCE_DIR}/.git/refs/heads/main)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/.git/refs/heads/main)
  endif()
endif()
if(NOT OCEL_RELEASE_VERSION MATCHES "^[0-9][0-9]\\.[0-9][0-9]\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "OCEL_RELEASE_VERSION must read YY.MM.patch.build")
endif()
set(OCEL_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/driver/VersionConstants.cpp)
configure_file(${CMAKE_SOURCE_DIR}/src/driver/VersionConstants.cpp.in ${OCEL_VERSION_SOURCE} @ONLY)
