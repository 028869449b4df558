# Writes the desktop entry from its template for a program installed under `prefix`, the
# folders given as GNUInstallDirs gives them (relative to the prefix, or absolute). Exec
# names the program by its full path. The entry has no Path, so the desktop starts the
# program in the user's home, where its file dialogs then open; the readme is found where
# it is installed (main_window.cpp, onReadme).
function(pvd_write_desktop_entry template output prefix bindir datadir)
    foreach(folder bindir datadir)
        if(NOT IS_ABSOLUTE "${${folder}}")
            set(${folder} "${prefix}/${${folder}}")
        endif()
        cmake_path(SET ${folder} NORMALIZE "${${folder}}")
    endforeach()
    set(PVD_PROGRAM "${bindir}/pvd")
    set(PVD_WM_CLASS "pvd")
    configure_file("${template}" "${output}" @ONLY)
endfunction()
