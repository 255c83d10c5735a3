#pragma once

#include "invitation_printer.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QComboBox;
class QVBoxLayout;
class QLabel;
class QWidget;

// A team's entry in the list of invitations: its number and the token of its link.
struct TeamInvitation {
    int team = 0;
    QString token;

    friend bool operator==(const TeamInvitation&, const TeamInvitation&) = default;
};

// The link a team opens: http://ADDRESS:PORT/e/TOKEN, an IPv6 address in brackets.
QString InvitationLink(const QString& address, quint16 port, const QString& token);

// "Convites…": every team's link and its QR code, for the machine's network address that the
// teacher picks, and the cards printed to hand out. It does not own the invitations: whoever
// hands them in updates them when a link is replaced.
class InvitationsWindow final : public QDialog {
    Q_OBJECT

public:
    explicit InvitationsWindow(QWidget* parent = nullptr);

    // addresses: the machine's addresses on the network, the likeliest first. The address
    // chosen stays chosen while it is still among them. The same invitations again change
    // nothing, so that the window keeps its scroll and its selection.
    void SetInvitations(const QList<TeamInvitation>& invitations, const QStringList& addresses,
                        quint16 port);

    // What fills the window again when it becomes active, and Refresh() calls.
    void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
    void Refresh() {
        if (refresh_) refresh_();
    }

    // The cards as shown, in team order.
    QList<InvitationCard> Cards() const;
    // The QR code shown on the card at index (0 <= index < Cards().size()).
    QImage ShownCode(int index) const;
    QComboBox& addressBox() const { return *address_; }
    InvitationPrinter& printer() { return printer_; }
    // The last printing's message.
    QString PrintMessage() const;

    // Pixels per module of the codes on screen.
    static constexpr int kModulePixels = 4;

public slots:
    void PrintCards();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Rebuild();

    std::function<void()> refresh_;
    QList<TeamInvitation> invitations_;
    QStringList addresses_;
    quint16 port_ = 0;
    QComboBox* address_;
    QLabel* no_address_;
    QWidget* cards_;
    QVBoxLayout* list_;
    QLabel* print_message_;
    QList<InvitationCard> shown_;
    QList<QLabel*> codes_;
    InvitationPrinter printer_;
};
