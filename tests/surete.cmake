# What keeps copies safe where no result shows it: the order of a local copy's flushes,
# seen through a shim preloaded into a copying process; the forced stop of a network
# copier that ignores the stop; the password kept off the network copiers' command lines
# and environments.

add_executable(surete_copie surete_copie.cpp)
target_link_libraries(surete_copie PRIVATE vitrane_copie)

add_executable(surete_carnet surete_carnet.cpp)
target_link_libraries(surete_carnet PRIVATE vitrane_allumage)

add_executable(surete_secret surete_secret.cpp)
target_link_libraries(surete_secret PRIVATE vitrane_reseau)
# Freed memory kept as it was, to look for what a buffer held; a sanitized build's own
# allocator keeps freed memory aside on its own, and takes no other beside it.
add_library(vitrane_garde SHARED support/garde.cpp)
target_compile_options(vitrane_garde PRIVATE -fno-sanitize=all)
target_link_options(vitrane_garde PRIVATE -fno-sanitize=all)

add_executable(copieur_sourd copieur_sourd.cpp)
target_link_libraries(copieur_sourd PRIVATE vitrane_reseau)

vitrane_test(tst_surete NOYAU SOURCES tst_surete.cpp)
add_dependencies(tst_surete vitrane_fautes surete_copie surete_carnet surete_secret vitrane_garde
    copieur_sourd vitrane-reseau)
target_compile_definitions(tst_surete PRIVATE
    VITRANE_FAUTES="$<TARGET_FILE:vitrane_fautes>"
    VITRANE_SURETE_COPIE="$<TARGET_FILE:surete_copie>"
    VITRANE_SURETE_CARNET="$<TARGET_FILE:surete_carnet>"
    VITRANE_SURETE_SECRET="$<TARGET_FILE:surete_secret>"
    VITRANE_GARDE="$<$<NOT:$<BOOL:${VITRANE_SANITIZE}>>:$<TARGET_FILE:vitrane_garde>>"
    VITRANE_RESEAU="$<TARGET_FILE:vitrane-reseau>"
    VITRANE_SOURD="$<TARGET_FILE:copieur_sourd>")

vitrane_test_reseau(tst_reseausurete NOYAU SOURCES tst_reseausurete.cpp)

# The password kept out of core dumps; the account file read as smbclient reads it.
vitrane_test(tst_secrets SOURCES tst_secrets.cpp)
add_dependencies(tst_secrets vitrane-reseau)
target_compile_definitions(tst_secrets PRIVATE VITRANE_RESEAU="$<TARGET_FILE:vitrane-reseau>")
