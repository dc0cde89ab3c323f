# The credentials question on the real program, its real dialogs and a real X display,
# against the password share of the private classroom network (root only).
add_test(NAME e2e_identification
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/smb/reseau.sh bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/identification.sh
            $<TARGET_FILE:vitrane>)
set_tests_properties(e2e_identification PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE
    ENVIRONMENT "LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=0")
