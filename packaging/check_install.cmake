# Installs the build BUILD_DIR into the empty folder PREFIX and checks the installed layout
# that a desktop relies on: the program; the desktop entry APP_ID.desktop starting it by
# its full path, with no working folder of its own (the desktop starts it in the user's
# home); the readme in the data folder; the metainfo; the icon in the hicolor
# theme at each size, each PNG of the size its folder names; pvd-winexec.exe and
# pvd-winexec32.exe, given as -DWINE_STARTER= and -DWINE_STARTER32=<its path under PREFIX>
# where the build makes them, and the Japanese locale for Wine, -DJAPANESE_LOCALE=<its
# LC_CTYPE under PREFIX>.
# Run: cmake -DBUILD_DIR=.. -DPREFIX=.. -DAPP_ID=.. -DBINDIR=bin -DDATADIR=share -P check_install.cmake
foreach(argument BUILD_DIR PREFIX APP_ID BINDIR DATADIR)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "check_install.cmake needs -D${argument}=")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(failures "")
function(expect condition what)
    if(NOT ${condition})
        set(failures "${failures}\n  ${what}" PARENT_SCOPE)
    endif()
endfunction()

set(program "${PREFIX}/${BINDIR}/pvd")
set(entry "${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop")
set(metainfo "${PREFIX}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml")
set(readme_folder "${PREFIX}/${DATADIR}/pvd")
cmake_path(SET program NORMALIZE "${program}")
cmake_path(SET readme_folder NORMALIZE "${readme_folder}")

if(EXISTS "${program}" AND NOT IS_DIRECTORY "${program}")
    set(program_there TRUE)
endif()
expect(program_there "no program at ${program}")
if(EXISTS "${readme_folder}/pvd.txt")
    set(readme_there TRUE)
endif()
expect(readme_there "no readme at ${readme_folder}/pvd.txt")
# The Windows program that starts a Windows viewer, where the build made one (WINE_STARTER,
# relative to PREFIX), where the program looks for it: ../libexec/pvd/ from its own folder.
foreach(helper IN ITEMS "${WINE_STARTER}" "${WINE_STARTER32}" "${JAPANESE_LOCALE}")
    if(helper AND NOT EXISTS "${PREFIX}/${helper}")
        expect(FALSE "no ${helper} in ${PREFIX}")
    endif()
endforeach()
if(EXISTS "${metainfo}")
    set(metainfo_there TRUE)
endif()
expect(metainfo_there "no metainfo at ${metainfo}")

if(EXISTS "${entry}")
    file(STRINGS "${entry}" exec_lines REGEX "^Exec=")
    file(STRINGS "${entry}" path_lines REGEX "^Path=")
    file(STRINGS "${entry}" icon_lines REGEX "^Icon=")
    if(exec_lines STREQUAL "Exec=${program}")
        set(exec_right TRUE)
    endif()
    expect(exec_right "the entry's '${exec_lines}' does not start ${program}")
    if(NOT path_lines)
        set(path_right TRUE)
    endif()
    expect(path_right "the entry's '${path_lines}' starts the program outside the user's home")
    if(icon_lines STREQUAL "Icon=${APP_ID}")
        set(icon_right TRUE)
    endif()
    expect(icon_right "the entry's '${icon_lines}' is not the icon ${APP_ID}")
else()
    expect(FALSE "no desktop entry at ${entry}")
endif()

foreach(size 32 48 64 128 256)
    set(icon "${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
    if(NOT EXISTS "${icon}")
        expect(FALSE "no ${size}x${size} icon at ${icon}")
        continue()
    endif()
    # The PNG header's first chunk holds the width and height, big-endian, at byte 16.
    file(READ "${icon}" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 width)
    string(SUBSTRING "${header}" 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(width EQUAL size AND height EQUAL size)
        set(icon_size_right TRUE)
    else()
        set(icon_size_right FALSE)
    endif()
    expect(icon_size_right "the icon ${icon} is ${width}x${height}")
endforeach()

if(failures)
    message(FATAL_ERROR "The installed layout under ${PREFIX} is wrong:${failures}")
endif()
message(STATUS "Installed layout under ${PREFIX} is complete")
