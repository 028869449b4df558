# Fails when a source of a layer includes a header by a path that climbs out of its folder
# ("../"), which would reach around the include folders that keep the layers apart.
#   cmake -DROOT=<repository> -P check_includes.cmake
set(found "")
foreach(folder platform settings folders toolkit resources dialogs main_window program)
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
        if(climbing)
            string(APPEND found "${source}: ${climbing}\n")
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "includes that climb out of their folder:\n${found}")
endif()
message(STATUS "no include climbs out of its folder")
