# What `cmake --install` puts where, besides kestra-gui and its help (their
# own folders install those). Test tooling (the screenshot tour, the help
# and icon makers, the tests) is never installed.

foreach(program kestra kestra-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${KESTRA_INSTALL_BINDIR})
  endif()
endforeach()

set(packaging ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
  # The archive: the tool, a README, and the guide built by a native build
  # (its help maker needs Qt, which the Windows build has not).
  install(FILES ${packaging}/README-windows.txt DESTINATION . RENAME README.txt)
  set(KESTRA_GUIDE_DIR "" CACHE PATH "Folder of a native build's Kestra.html, quick guide and release notes")
  if(KESTRA_GUIDE_DIR)
    install(FILES ${KESTRA_GUIDE_DIR}/Kestra.html "${KESTRA_GUIDE_DIR}/Kestra Quick Guide.pdf"
                  ${KESTRA_GUIDE_DIR}/KestraReadMe.txt DESTINATION ${KESTRA_INSTALL_HELPDIR})
  endif()
  return()
endif()

install(FILES ${packaging}/serial-port-access.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestra)
if(TARGET kestra-gui)
  install(FILES ${packaging}/${KESTRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging}/${KESTRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Man pages from each program's own --help and --version, made at every
# build that changes the program, so they cannot drift from it.
find_program(KESTRA_HELP2MAN help2man)
if(NOT KESTRA_HELP2MAN)
  message(STATUS "help2man not found: no man pages")
  return()
endif()
set(man_dir ${PROJECT_BINARY_DIR}/man)
set(man_pages "")
foreach(entry
    "kestra|plan, deploy, collect, download and convert for the Kestra velocimeter"
    "kestra-gui|desktop program for the Kestra velocimeter"
    "kestra-sim|simulated Kestra instrument and maker of its data files")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 summary)
  if(NOT TARGET ${program})
    continue()
  endif()
  add_custom_command(
    OUTPUT ${man_dir}/${program}.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${KESTRA_HELP2MAN} --no-info --no-discard-stderr --name=${summary} --output=${man_dir}/${program}.1
            $<TARGET_FILE:${program}>
    DEPENDS ${program}
    COMMENT "Writing the man page of ${program}"
    VERBATIM)
  list(APPEND man_pages ${man_dir}/${program}.1)
endforeach()
add_custom_target(kestra-man ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
