/*
 * Opens the single InvitationsWindow under the main window, or reuses it and brings it forward,
 * but only while the game is open to teams; otherwise it only reports that in the status bar.
 */
#include "team_invitations.h"

#include "invitations_window.h"
#include "main_window.h"
#include "team_server.h"

void ShowInvitations(MainWindow& window) {
    if (!window.OpenToTeamsNow()) {
        window.ShowStatus(QStringLiteral("Abra a partida às equipes para ver os convites"));
        return;
    }
    auto* invitations = window.findChild<InvitationsWindow*>();
    if (invitations == nullptr) {
        invitations = new InvitationsWindow(&window);
        // Teams are numbered from one by token position, so the first token is team 1. Capturing
        // window by reference holds because the invitations window is its child.
        invitations->SetRefresh([&window, invitations] {
            QList<TeamInvitation> teams;
            const std::vector<std::string>& tokens = window.teams().Tokens();
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                teams.append({static_cast<int>(i + 1), QString::fromStdString(tokens[i])});
            }
            invitations->SetInvitations(teams, TeamServer::Addresses(), window.teams().Port());
        });
    }
    // The window is refreshed on every call, not only when it is first made.
    invitations->Refresh();
    invitations->show();
    invitations->raise();
    invitations->activateWindow();
}
