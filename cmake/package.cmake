# What the package installs and how the Debian package is made of it.
#
#   bin/                      the programs a user runs
#   lib/koral/                the package's shared libraries (private: found
#                             through the programs' run path, never on the
#                             system's library path)
#   share/man/man1/           a manual page a program (`manpages` target)
#   share/bash-completion/    completion a program
#   share/applications/       the windows' desktop entries
#   /etc/xdg/autostart/       the tray, started at logon
#   lib/systemd/user/         koralhost.service, the driver host of a session
#   share/doc/koral/          README, copyright, changelog, screenshots

set(koral_programs airmastctl apsim koralcfg_cli koralcpl koralhost koralreg koralreq koralsheet koralsta airmast)
set(koral_private_libraries koral_ioc koral_res koralcfg koralcfg_views koral_netcfg)

set(koral_installed_programs)
foreach(target IN LISTS koral_programs)
  if(TARGET ${target})
    list(APPEND koral_installed_programs ${target})
  endif()
endforeach()
install(TARGETS ${koral_installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${koral_private_libraries} LIBRARY DESTINATION ${KORAL_INSTALL_PRIVATE_LIBDIR})
# Everything the install rules take, built.
add_custom_target(koral_installed DEPENDS ${koral_installed_programs} ${koral_private_libraries})

# Manual pages from each program's --help (help2man), made on request: the
# package script builds them before it packs. Each page names its program
# as the user types it.
find_program(KORAL_HELP2MAN help2man)
set(koral_about_airmastctl "manage access points and bridges from a shell")
set(koral_about_airmast "manage access points and bridges")
set(koral_about_apsim "emulated access points and bridges on loopback addresses")
set(koral_about_koralcfg "the wireless LAN adapter's settings from a shell")
set(koral_about_koralcpl "load and drive the configuration applet library")
set(koral_about_koralhost "the wireless LAN drivers on simulated adapters; the driver host")
set(koral_about_koralreg "read and change the package's registry")
set(koral_about_koralreq "send information requests to a wireless LAN adapter")
set(koral_about_koralsheet "the wireless LAN adapter's settings sheet")
set(koral_about_koralsta "the wireless LAN status tray")
set(koral_manpages)
if(KORAL_HELP2MAN)
  foreach(target IN LISTS koral_installed_programs)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${KORAL_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
              "--name=${koral_about_${name}}" --output=${page} $<TARGET_FILE:${target}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${target}
      VERBATIM)
    list(APPEND koral_manpages ${page}.gz)
  endforeach()
  add_custom_target(manpages DEPENDS ${koral_manpages})
  install(FILES ${koral_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
endif()

foreach(target IN LISTS koral_installed_programs)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/koral.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${name})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/koralsheet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/airmast.desktop AND TARGET airmast)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/airmast.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
# What lies under /etc is the administrator's to change: a conffile.
if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/koralsta.desktop AND TARGET koralsta)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/koralsta.desktop DESTINATION /etc/xdg/autostart)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/xdg/autostart/koralsta.desktop\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/koralhost.service DESTINATION lib/systemd/user)

# The changelog as Debian keeps it: compressed, reproducibly.
set(koral_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${koral_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${koral_changelog}'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${koral_changelog})
install(FILES ${koral_changelog} ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its dependencies come from the shared libraries the
# programs link (Qt 6, SQLite, libcurl, ...), found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME koral)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Koral developers <koral@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Koral developers <koral@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform/ioc ${CMAKE_BINARY_DIR}/client/common
    ${CMAKE_BINARY_DIR}/client/applet ${CMAKE_BINARY_DIR}/platform/netsetup)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wireless LAN adapters, access point manager and their simulated hardware")
set(CPACK_PACKAGE_DESCRIPTION
    "The software of an 802.11b wireless LAN product family: the PC Card and\n\
USB adapter drivers behind a driver host that runs them on a simulated MAC\n\
controller and radio medium, the configuration applet and its settings\n\
sheet, the status tray, and the manager of access points and bridges with\n\
emulated devices to manage.")
include(CPack)
