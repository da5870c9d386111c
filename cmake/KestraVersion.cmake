# The program's version from `git describe`: a release tag vX.Y.Z gives X.Y.Z,
# commits after it X.Y.Z+N.gHASH; before the first tag the project's version
# with the commit count and hash; ".dirty" marks uncommitted changes. The
# form is a valid Debian upstream version.
#
# Run as a script at every build (cmake -P with SOURCE_DIR, OUT_CPP and
# OUT_TXT): the files are rewritten only when the version changed, so one
# source file compiles again after a commit.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.22)
endif()

function(kestra_describe_version source_dir fallback out_var)
  find_package(Git QUIET)
  set(version "${fallback}")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --match "v[0-9]*" --dirty
      WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE tagged RESULT_VARIABLE tag_rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(tag_rc EQUAL 0)
      string(REGEX REPLACE "^v" "" version "${tagged}")
      string(REGEX REPLACE "-([0-9]+)-g([0-9a-f]+)" "+\\1.g\\2" version "${version}")
    else()
      execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --dirty
        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE hash RESULT_VARIABLE hash_rc
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE count RESULT_VARIABLE count_rc
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(hash_rc EQUAL 0 AND count_rc EQUAL 0)
        set(version "${fallback}+${count}.g${hash}")
      endif()
    endif()
    if(version MATCHES "-dirty$")
      string(REGEX REPLACE "-dirty$" "" version "${version}")
      if(version MATCHES "\\+")
        string(APPEND version ".dirty")
      else()
        string(APPEND version "+dirty")
      endif()
    endif()
  endif()
  set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND OUT_CPP)
  kestra_describe_version("${SOURCE_DIR}" "${FALLBACK}" KESTRA_BUILD_VERSION)
  file(CONFIGURE OUTPUT "${OUT_CPP}" CONTENT [=[
// Made at build time from `git describe`.
#include "formats/BuildVersion.h"

const char* kestra::BuildVersion() { return "@KESTRA_BUILD_VERSION@"; }
]=] @ONLY)
  file(CONFIGURE OUTPUT "${OUT_TXT}" CONTENT "@KESTRA_BUILD_VERSION@\n" @ONLY)
endif()
