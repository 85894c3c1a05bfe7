# One static library per folder of the tree, linked only downward.
#
# tessaro_add_layer(<target> <folder> [EXCLUDE <subfolders>...]
#                   [LINKS <libraries>...]) makes the library of <folder>.
# Its users include its headers as "<folder>/Name.h", through an include
# folder that holds a link to <folder> and nothing else; the library's own
# sources see only that and what it links. A file that includes a folder its
# library does not link therefore does not build. Subfolders named in
# EXCLUDE, layers of their own, are left out of the link.
function(tessaro_add_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS;EXCLUDE")
    add_library(${target} STATIC)
    set(stage ${CMAKE_BINARY_DIR}/layers/${target})
    if(arg_EXCLUDE)
        file(MAKE_DIRECTORY ${stage}/${folder})
        file(GLOB entries CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR}/${folder}/*)
        foreach(entry IN LISTS entries)
            if(NOT entry IN_LIST arg_EXCLUDE)
                file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${entry} ${stage}/${folder}/${entry} SYMBOLIC)
            endif()
        endforeach()
    else()
        get_filename_component(parent ${stage}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${stage})
    if(arg_LINKS)
        target_link_libraries(${target} PUBLIC ${arg_LINKS})
    endif()
endfunction()
