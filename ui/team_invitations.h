#pragma once

class MainWindow;

// "Convites…": shows the invitations of the game's teams, making the window the first time.
// The window reads the links, the port and the machine's addresses again whenever it becomes
// active, so that a link replaced meanwhile shows its new code.
void ShowInvitations(MainWindow& window);
