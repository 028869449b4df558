# Writes the desktop entry from its template for a program installed under `prefix`, the
# folders given as GNUInstallDirs gives them (relative to the prefix, or absolute). Exec
# names the program and Path the folder of the readme by their full paths: the program
# opens pvd.txt from the folder it was started in, and Path is where the desktop starts it.
function(pvd_write_desktop_entry template output prefix bindir datadir)
    foreach(folder bindir datadir)
        if(NOT IS_ABSOLUTE "${${folder}}")
            set(${folder} "${prefix}/${${folder}}")
        endif()
        cmake_path(SET ${folder} NORMALIZE "${${folder}}")
    endforeach()
    set(PVD_PROGRAM "${bindir}/pvd")
    set(PVD_README_FOLDER "${datadir}/pvd")
    set(PVD_WM_CLASS "pvd")
    configure_file("${template}" "${output}" @ONLY)
endfunction()
