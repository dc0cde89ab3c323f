#pragma once

#include "main_window/form1.h"
#include "network/identites.h"
#include "network/reseau.h"
#include "wake/carnet.h"

class Module1;

// The main window's services as the program runs them: the network's roads, for the
// copies and for the paths window's checks, both teaching the room's address book the
// address of every station they reach. Kept as long as the window.
class Services {
public:
    Services(DialogsCopie& dialogs, const Module1& module);
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    Form1::Services form1() { return {dialogs_, identites_, carnet_, transport_, verification_}; }

private:
    DialogsCopie& dialogs_;
    Identites identites_;
    Carnet carnet_;
    TransportReseau transport_;
    TransportReseau verification_;
};
