# The install step: cmake --install <build> [--prefix <folder>]
#   <prefix>/bin/talvero                    the program
#   <prefix>/lib/talvero/libmensor.so       its quantitation library
#   <prefix>/share/talvero/                 its own files (base/ProgramFolder.h):
#       Templates/ (*.rpt), install/_Templates/ (*.xsl), Help/
#   <prefix>/share/applications/org.orvanix.Talvero.desktop
#   <prefix>/share/icons/hicolor/scalable/{apps,mimetypes}/   the icons
#   <prefix>/share/mime/packages/org.orvanix.Talvero.xml      *.stg and *.mtd
# System-wide (the default prefix /usr/local, as root) or for one user
# without root (--prefix ~/.local). Without DESTDIR the desktop's databases
# of that prefix are refreshed afterwards, so that the menu shows the program
# and a double-click on a chromatogram or a method opens it; a package build
# (DESTDIR set) leaves that to the package's triggers.
set(TALVERO_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/talvero)
file(RELATIVE_PATH TALVERO_LIB_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/talvero)
set_target_properties(talvero PROPERTIES INSTALL_RPATH "$ORIGIN/${TALVERO_LIB_FROM_BIN}")
install(TARGETS talvero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS mensor LIBRARY DESTINATION ${TALVERO_PRIVATE_LIBDIR})

install(DIRECTORY ${PROJECT_BINARY_DIR}/Templates/ DESTINATION ${TALVERO_DATA_DIR}/Templates
        FILES_MATCHING PATTERN "*.rpt")
install(DIRECTORY ${PROJECT_BINARY_DIR}/install/_Templates/ DESTINATION ${TALVERO_DATA_DIR}/install/_Templates
        FILES_MATCHING PATTERN "*.xsl")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${TALVERO_DATA_DIR}/Help
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.png")

set(TALVERO_DESKTOP ${PROJECT_SOURCE_DIR}/res/desktop)
install(FILES ${TALVERO_DESKTOP}/org.orvanix.Talvero.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${TALVERO_DESKTOP}/application-x-talvero-chromatogram.svg
              ${TALVERO_DESKTOP}/application-x-talvero-method.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
install(FILES ${TALVERO_DESKTOP}/org.orvanix.Talvero.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The desktop entry names the program by its installed path, which is known
# only when the install runs (--prefix may change it).
install(CODE "
  set(datadir \"${CMAKE_INSTALL_DATADIR}\")
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(desktop_in \"${TALVERO_DESKTOP}/org.orvanix.Talvero.desktop.in\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
")
install(CODE [[
  foreach(dir datadir bindir)
    if(IS_ABSOLUTE "${${dir}}")
      set(${dir}_full "${${dir}}")
    else()
      set(${dir}_full "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  talvero_desktop_exec("${bindir_full}/talvero" TALVERO_EXEC_PROGRAM)
  talvero_desktop_string("${bindir_full}/talvero" TALVERO_INSTALLED_PROGRAM)
  set(entry "$ENV{DESTDIR}${datadir_full}/applications/org.orvanix.Talvero.desktop")
  message(STATUS "Installing: ${entry}")
  configure_file("${desktop_in}" "${entry}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "DESTDIR is set: the desktop and MIME databases are left to the package's triggers")
  else()
    find_program(TALVERO_UPDATE_MIME update-mime-database)
    find_program(TALVERO_UPDATE_DESKTOP update-desktop-database)
    find_program(TALVERO_UPDATE_ICONS gtk-update-icon-cache)
    if(TALVERO_UPDATE_MIME)
      # (Told that the prefix is a data folder, it does not warn when the
      # session's list of data folders lacks it.)
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XDG_DATA_DIRS=${datadir_full}"
                              "${TALVERO_UPDATE_MIME}" "${datadir_full}/mime")
    endif()
    if(TALVERO_UPDATE_DESKTOP)
      execute_process(COMMAND "${TALVERO_UPDATE_DESKTOP}" -q "${datadir_full}/applications")
    endif()
    # A theme folder without a cache is read as it is; one with a cache
    # needs it made again to show the new icons.
    if(TALVERO_UPDATE_ICONS AND EXISTS "${datadir_full}/icons/hicolor/icon-theme.cache")
      execute_process(COMMAND "${TALVERO_UPDATE_ICONS}" -q -t -f "${datadir_full}/icons/hicolor")
    endif()
  endif()
]])
