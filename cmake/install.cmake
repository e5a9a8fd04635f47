# Install layout (freedesktop and FHS) and the Debian package built from it by CPack.

# packaging/NAME compressed as Debian wants documentation (gzip -9n: no name or time inside),
# installed into DESTINATION.
function(install_gzipped name destination)
  set(copy ${CMAKE_BINARY_DIR}/gzipped/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/${name} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${name})
  add_custom_target(gzip_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

if(TARGET orvane)
  install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install_gzipped(orvane.1 ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The headless driver is a helper for scripts and tests, not a command for users.
install(TARGETS orvane-headless RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orvane)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install_gzipped(changelog ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane developers")
set(CPACK_PACKAGE_CONTACT "Orvane developers <maintainers@orvane.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "canvas of terminals for coding agents")
set(CPACK_PACKAGE_DESCRIPTION
  "Orvane is a desktop workspace for people who run coding agents in terminals.
One window holds an infinite canvas that you pan and zoom, with terminal
windows (each a real shell in a pseudo-terminal) and read-only file viewers.
The layout of every project folder is remembered, and Claude Code, Codex CLI
and Gemini CLI conversations are resumed when a project is reopened.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Video previews play through GStreamer; emoji in terminals and files need a colour emoji font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
