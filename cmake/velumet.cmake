# The project's own CMake helpers, shared by every target folder.

# Every target of ours builds with the same warnings on.
function(velumet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# The program's own code also builds without implicit conversions between
# bytes and text: every byte on the line is one character, so text must
# never be guessed from UTF-8 or the system's encoding.
function(velumet_strict target)
  velumet_warnings(${target})
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# velumet_render_picture(SVG PNG WIDTH HEIGHT): a build step that renders SVG
# to PNG at WIDTH x HEIGHT pixels with the build machine's svgtopng.
function(velumet_render_picture svg png width height)
  cmake_path(GET png PARENT_PATH dir)
  cmake_path(GET png FILENAME name)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:svgtopng> ${svg} ${png} ${width} ${height}
    DEPENDS svgtopng ${svg}
    COMMENT "Rendering ${name}"
    VERBATIM)
endfunction()
