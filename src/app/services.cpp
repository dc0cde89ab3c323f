/*
 * Builds the window's services: both network roads share one set of credentials and one address
 * book.
 */
#include "services.h"

#include "paths/module1.h"

Services::Services(DialogsCopie& dialogs, const Module1& module)
    : dialogs_(dialogs), carnet_(module.dossier()), transport_(&identites_),
      verification_(&identites_)
{
    transport_.carnet = &carnet_;
    verification_.carnet = &carnet_;
}
