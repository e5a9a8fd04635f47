# Desktop integration: the icon in every size a menu or dock asks for, the menu entry and the
# software-centre description. The PNGs are drawn from the one SVG at build time.
set(ORVANE_APP_ID com.orvane.terminal)
set(ORVANE_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/${ORVANE_APP_ID}.svg)
set(ORVANE_ICON_SIZES 16 24 32 48 64 128 256 512)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_pngs)
foreach(size ${ORVANE_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${ORVANE_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${ORVANE_ICON_SVG}
    DEPENDS ${ORVANE_ICON_SVG}
    COMMENT "Drawing the ${size}x${size} icon")
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${icon_pngs})

configure_file(packaging/${ORVANE_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${ORVANE_APP_ID}.metainfo.xml @ONLY)

install(FILES ${ORVANE_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/${ORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/${ORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
