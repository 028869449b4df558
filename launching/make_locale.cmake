# cmake -DLOCALEDEF=<localedef> -DOUTPUT=<folder> -P make_locale.cmake: compiles the locale
# ja_JP.UTF-8 into <folder>. localedef warns of things in the locale sources that do not
# matter here and then exits with 1 though it wrote the locale: the locale itself is checked.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${LOCALEDEF} -c -i ja_JP -f UTF-8 ${OUTPUT} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT EXISTS ${OUTPUT}/LC_CTYPE)
    message(FATAL_ERROR "localedef could not make ${OUTPUT} (${result}): ${errors}")
endif()
