/*
 * Shows every team's invitation as a row holding its QR code, number and link, and prints them as
 * cards. SetInvitations keeps the invitations sorted by team, refills the address box and calls
 * Rebuild. Rebuild replaces every row and refills shown_ and codes_ in step, so that index i in
 * each is the same team. Picking another address runs Rebuild again. Each activation of the window
 * calls Refresh, so the owner can hand in fresh invitations. PrintCards gives shown_ to printer_
 * and shows its message.
 */
#include "invitations_window.h"

#include "qr_code.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

QString InvitationLink(const QString& address, quint16 port, const QString& token) {
    // Of the addresses given here, only an IPv6 one holds a colon. It goes in brackets so that its
    // colons are not read as the start of the port.
    const QString host =
        address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
    return QStringLiteral("http://%1:%2/e/%3").arg(host).arg(port).arg(token);
}

InvitationsWindow::InvitationsWindow(QWidget* parent)
    : QDialog(parent),
      address_(new QComboBox),
      no_address_(new QLabel),
      cards_(new QWidget),
      list_(new QVBoxLayout(cards_)),
      print_message_(new QLabel) {
    setWindowTitle(QStringLiteral("Convites das equipes"));
    auto* layout = new QVBoxLayout(this);

    auto* how = new QLabel(QStringLiteral(
        "Cada equipe abre o seu link no navegador do celular ou do computador, ligado à mesma "
        "rede desta máquina, ou lê o código QR com a câmera."));
    how->setWordWrap(true);
    layout->addWidget(how);
    auto* warning = new QLabel(QStringLiteral(
        "<b>Atenção:</b> a conexão é HTTP simples, sem criptografia, na rede da sala. Não está "
        "protegida contra quem estiver na mesma rede escutando: quem vir um link pode pedir "
        "pela equipe. Use uma rede da sala, não uma rede aberta ao público."));
    warning->setTextFormat(Qt::RichText);
    warning->setWordWrap(true);
    layout->addWidget(warning);

    auto* address_row = new QHBoxLayout;
    auto* address_label = new QLabel(QStringLiteral("&Endereço desta máquina na rede:"));
    address_label->setBuddy(address_);
    address_row->addWidget(address_label);
    address_row->addWidget(address_, 1);
    layout->addLayout(address_row);
    no_address_->setWordWrap(true);
    no_address_->setText(QStringLiteral(
        "Nenhum endereço de rede encontrado: os links abaixo só abrem nesta máquina. Ligue-a à "
        "rede da sala e abra esta janela de novo."));
    no_address_->hide();
    layout->addWidget(no_address_);
    // Each change of the chosen address rebuilds every link and code from it. The refill in
    // SetInvitations is silenced, so that it rebuilds just once.
    connect(address_, &QComboBox::currentIndexChanged, this, &InvitationsWindow::Rebuild);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(cards_);
    layout->addWidget(scroll, 1);

    print_message_->setTextFormat(Qt::PlainText);
    print_message_->setWordWrap(true);
    print_message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(print_message_);

    auto* buttons = new QDialogButtonBox;
    auto* print =
        buttons->addButton(QStringLiteral("&Imprimir cartões"), QDialogButtonBox::ActionRole);
    auto* close = buttons->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    connect(print, &QPushButton::clicked, this, &InvitationsWindow::PrintCards);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 700);
}

void InvitationsWindow::SetInvitations(const QList<TeamInvitation>& invitations,
                                       const QStringList& addresses, quint16 port) {
    QList<TeamInvitation> sorted = invitations;
    std::sort(sorted.begin(), sorted.end(),
              [](const TeamInvitation& a, const TeamInvitation& b) { return a.team < b.team; });
    // The copy is sorted before the comparison, so the same invitations in another order also
    // return early. The empty shown_ test lets the first call, or one after an empty rebuild,
    // still fill the window.
    if (sorted == invitations_ && addresses == addresses_ && port == port_ && !shown_.isEmpty())
        return;
    invitations_ = std::move(sorted);
    port_ = port;
    // The choice is read before clear(). If it is gone from the new list, the box falls back to
    // its first entry, the likeliest address.
    const QString chosen = address_->currentText();
    addresses_ = addresses;
    {
        // Without the blocker, clear() and addItems would each fire currentIndexChanged and run
        // Rebuild against a half-filled box.
        const QSignalBlocker quiet(address_);
        address_->clear();
        address_->addItems(addresses_);
        if (addresses_.contains(chosen)) address_->setCurrentText(chosen);
    }
    address_->setEnabled(!addresses_.isEmpty());
    no_address_->setVisible(addresses_.isEmpty());
    Rebuild();
}

void InvitationsWindow::Rebuild() {
    // takeAt(0) empties the layout, including the stretch the last Rebuild added, which has no
    // widget. Deleting a frame also deletes its code label, which is why codes_ is cleared just
    // after.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shown_.clear();
    codes_.clear();
    const QString address =
        addresses_.isEmpty() ? QStringLiteral("127.0.0.1") : address_->currentText();
    for (const TeamInvitation& invitation : invitations_) {
        const InvitationCard card{invitation.team,
                                  InvitationLink(address, port_, invitation.token)};
        // A row per team: its code on the left, its number and link beside it.
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(frame);
        auto* code = new QLabel;
        // The code is drawn at kModulePixels, 4 screen pixels per module.
        code->setPixmap(QPixmap::fromImage(QrCodeImage(card.link.toUtf8(), kModulePixels)));
        row->addWidget(code);
        auto* text = new QVBoxLayout;
        auto* title = new QLabel(QStringLiteral("Equipe %1").arg(card.team));
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.5);
        title->setFont(bold);
        auto* link = new QLabel(card.link);
        // Plain text shows the link exactly as it is, whatever characters the token holds.
        link->setTextFormat(Qt::PlainText);
        link->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->addStretch(1);
        text->addWidget(title);
        text->addWidget(link);
        text->addStretch(1);
        row->addLayout(text, 1);
        list_->addWidget(frame);
        shown_.append(card);
        codes_.append(code);
    }
    // The stretch after the last row keeps the rows packed at the top of the scroll area.
    list_->addStretch(1);
}

void InvitationsWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Refresh may call SetInvitations again. With nothing changed, that returns early, so
    // activating the window keeps its scroll and selection.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Refresh();
}

QList<InvitationCard> InvitationsWindow::Cards() const {
    return shown_;
}

QImage InvitationsWindow::ShownCode(int index) const {
    return codes_.at(index)->pixmap().toImage();
}

QString InvitationsWindow::PrintMessage() const {
    return print_message_->text();
}

void InvitationsWindow::PrintCards() {
    // The cards printed are the ones shown, for the address chosen now. Only the message is kept,
    // and when a PDF is written the message names its path.
    print_message_->setText(printer_.Print(shown_).message);
}
