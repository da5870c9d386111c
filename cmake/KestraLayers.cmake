# Build helpers shared by every layer of src/.

add_library(kestra_options INTERFACE)
target_compile_options(kestra_options INTERFACE -Wall -Wextra -Wpedantic)
target_include_directories(kestra_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(kestra_options INTERFACE KESTRA_VERSION="${PROJECT_VERSION}")
if(WIN32)
  # gmtime_r and friends from MinGW's headers; a lean windows.h without the
  # min/max macros; Windows 7 APIs (CancelIoEx).
  target_compile_definitions(kestra_options INTERFACE
    _POSIX_THREAD_SAFE_FUNCTIONS=200112L WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
if(KESTRA_SANITIZE)
  target_compile_options(kestra_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kestra_options INTERFACE -fsanitize=address,undefined)
endif()
if(KESTRA_TSAN)
  target_compile_options(kestra_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kestra_options INTERFACE -fsanitize=thread)
endif()
if(KESTRA_FUZZ)
  target_compile_options(kestra_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(kestra_options INTERFACE -fsanitize=address,undefined)
endif()

set_property(GLOBAL PROPERTY KESTRA_CORE_TARGETS "")

# Platform files: on Windows the Win32* sources take the place of the Posix*,
# Linux* and Pty* ones; everywhere else the Win32* ones are left out.
if(WIN32)
  set(KESTRA_OTHER_PLATFORM_FILES "/(Posix|Linux|Pty)[^/]*\\.cpp$")
else()
  set(KESTRA_OTHER_PLATFORM_FILES "/Win32[^/]*\\.cpp$")
endif()

# kestra_layer(NAME [DEPS targets...] [EXCLUDE files...])
# A static library of every .cpp in src/NAME except files ending in "Main.cpp",
# which belong to that layer's executables, the other platforms' files and the
# files named in EXCLUDE.
function(kestra_layer name)
  cmake_parse_arguments(L "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "Main\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "${KESTRA_OTHER_PLATFORM_FILES}")
  foreach(x IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(srcs)
    add_library(kestra_${name} STATIC ${srcs})
    target_link_libraries(kestra_${name} PUBLIC kestra_options ${L_DEPS})
  else()
    add_library(kestra_${name} INTERFACE)
    target_link_libraries(kestra_${name} INTERFACE kestra_options ${L_DEPS})
  endif()
  if(NOT name STREQUAL "gui")
    set_property(GLOBAL APPEND PROPERTY KESTRA_CORE_TARGETS kestra_${name})
  endif()
endfunction()

# Only gui/ may use Qt: walk each core target's link closure and refuse Qt.
function(_kestra_collect_links target out)
  set(seen ${${out}})
  if(NOT TARGET ${target} OR target IN_LIST seen)
    return()
  endif()
  list(APPEND seen ${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  if(libs)
    foreach(lib IN LISTS libs)
      if(lib MATCHES "^Qt[0-9]*::")
        message(FATAL_ERROR "Layer rule broken: ${lib} is reachable from a target outside gui/")
      endif()
      _kestra_collect_links(${lib} seen)
    endforeach()
  endif()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(kestra_check_no_qt_outside_gui)
  get_property(targets GLOBAL PROPERTY KESTRA_CORE_TARGETS)
  foreach(t IN LISTS targets)
    set(seen "")
    _kestra_collect_links(${t} seen)
  endforeach()
endfunction()

# Windows programs run with UTF-8 as their code page (an application
# manifest), so paths with non-ASCII characters open through the narrow file
# APIs the core uses.
function(kestra_windows_program target)
  if(WIN32)
    set(rc ${CMAKE_BINARY_DIR}/Utf8CodePage.rc)
    if(NOT EXISTS ${rc})
      file(WRITE ${rc} "1 24 \"${PROJECT_SOURCE_DIR}/cmake/Utf8CodePage.manifest\"\n")
    endif()
    target_sources(${target} PRIVATE ${rc})
  endif()
endfunction()
