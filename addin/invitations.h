#pragma once

// Recommending the product to friends: the contacts' e-mail addresses
// offered in the contact selection window, and the invitation mails sent to
// the ones the user picked.

#include <string>

#include "qm_ui_navigation.h"

struct _Application;

// The contacts of the default contacts folder that have an e-mail address
// (the first of the three that is set), in folder order, with their full
// names; at most as many as the folder had items when counted. The texts
// are in the ANSI code page. Free with free_contact_list.
contact_list collect_contact_addresses(_Application* application);
void free_contact_list(contact_list& list);

// The Recommend command: "no friend to recommend" when the folder is empty,
// otherwise the contact selection window with the list.
void recommend_to_friends(_Application* application);

// The registration page with the account as its query: the link the
// invitation carries.
std::string invitation_link(const account_settings& settings);

// For each selected entry with an e-mail: a mail to it with subject text 40
// and body text 39 (the greeting and the link), sent into the outbox.
void send_invitation_mails(const contact_selection& selection, const account_settings& settings);
