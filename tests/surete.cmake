# What keeps copies safe where no result shows it: the order of a local copy's flushes,
# seen through a shim preloaded into a copying process; the forced stop of a network
# copier that ignores the stop; the password kept off the network copiers' command lines
# and environments.

add_executable(surete_copie surete_copie.cpp)
target_link_libraries(surete_copie PRIVATE vitrane_copie)

add_executable(copieur_sourd copieur_sourd.cpp)
target_link_libraries(copieur_sourd PRIVATE vitrane_reseau)

vitrane_test(tst_surete NOYAU SOURCES tst_surete.cpp)
add_dependencies(tst_surete vitrane_fautes surete_copie copieur_sourd)
target_compile_definitions(tst_surete PRIVATE
    VITRANE_FAUTES="$<TARGET_FILE:vitrane_fautes>"
    VITRANE_SURETE_COPIE="$<TARGET_FILE:surete_copie>"
    VITRANE_SOURD="$<TARGET_FILE:copieur_sourd>")

vitrane_test_reseau(tst_reseausurete NOYAU SOURCES tst_reseausurete.cpp)

# The password kept out of core dumps; the account file read as smbclient reads it.
vitrane_test(tst_secrets SOURCES tst_secrets.cpp)
add_dependencies(tst_secrets vitrane-reseau)
target_compile_definitions(tst_secrets PRIVATE VITRANE_RESEAU="$<TARGET_FILE:vitrane-reseau>")
