# A target's include folder holds a link to its own source folder and nothing else, so
# that "folder/header.h" resolves only for the folders of the target itself and of the
# targets it links (whose include folders come with them). A header of a layer the
# target does not link is not found, and the build fails there.
#
#   pvd_include_folder(<target> <folder>)   <folder> relative to the repository root
function(pvd_include_folder target folder)
    set(view ${PROJECT_BINARY_DIR}/include/${target})
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${view})
    elseif(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${view})
    else()
        target_include_directories(${target} PUBLIC ${view})
    endif()
endfunction()
