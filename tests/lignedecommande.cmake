# The command line: the real program, started without a display nor a terminal, in
# scratch folders; and on a pseudo-terminal where it must show or ask something.
set(VITRANE_LIGNEDECOMMANDE
    VITRANE_PROGRAMME="$<TARGET_FILE:vitrane>"
    VITRANE_TERMINAL="${CMAKE_CURRENT_SOURCE_DIR}/lignedecommande_terminal.py"
    VITRANE_VERSION_ATTENDUE="${PROJECT_VERSION}"
    VITRANE_MANUEL="${PROJECT_SOURCE_DIR}/resources/vitrane.1")

vitrane_test(tst_lignedecommande NOYAU
    SOURCES tst_lignedecommande.cpp lignedecommande_support.cpp)
target_compile_definitions(tst_lignedecommande PRIVATE ${VITRANE_LIGNEDECOMMANDE})
add_dependencies(tst_lignedecommande vitrane vitrane-reseau)

# Against the real Samba server of the private network (root only).
vitrane_test_reseau(tst_lignedecommandereseau NOYAU
    SOURCES tst_lignedecommandereseau.cpp lignedecommande_support.cpp)
target_compile_definitions(tst_lignedecommandereseau PRIVATE ${VITRANE_LIGNEDECOMMANDE})
add_dependencies(tst_lignedecommandereseau vitrane vitrane-reseau)
vitrane_test_reseau(tst_ramassagereseau NOYAU
    SOURCES tst_ramassagereseau.cpp lignedecommande_support.cpp)
target_compile_definitions(tst_ramassagereseau PRIVATE ${VITRANE_LIGNEDECOMMANDE})
add_dependencies(tst_ramassagereseau vitrane vitrane-reseau)

# The command line linked alone, as its layer declares: it must build and run without
# Qt's widgets, its GUI module or the X libraries.
add_executable(vitrane_ligneseule support/ligneseule.cpp)
target_link_libraries(vitrane_ligneseule PRIVATE vitrane_ligne)
add_dependencies(vitrane_ligneseule vitrane-reseau)
add_test(NAME ligne_sans_fenetres COMMAND sh -c
    "ldd \"$1\" | grep -E 'libQt6(Widgets|Gui)|libxcb|libX11' && exit 1; \"$1\" --version | grep -qx 'vitrane ${PROJECT_VERSION}'"
    sh $<TARGET_FILE:vitrane_ligneseule>)
