#pragma once

// What the menu's commands do, by sink number: 1 and 7 synchronise, 2 the
// first-use wizard, 5 settings, 6 the log viewer, 8 the registration page,
// 9 help, 10 the about box, 11 recommend to friends.

struct _Application;

void run_command(int sink, _Application* application);

// Synchronise after the user confirmed: the general run with the saved
// account.
void start_general_run();

// The registration page of the service's web host.
inline constexpr char kRegistrationPage[] = "/register.htm";
