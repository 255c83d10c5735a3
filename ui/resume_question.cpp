/*
 * Asks modally whether to resume an interrupted game and maps the button that was clicked to a
 * ResumeAnswer.
 */
#include "resume_question.h"

#include <QMessageBox>
#include <QPushButton>

ResumeAnswer AskToResume(int round, QWidget* parent) {
    // NoButton, so only the buttons added below appear.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tarvok"),
                    QStringLiteral("Continuar a partida interrompida na rodada %1?").arg(round),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("resumeQuestion"));
    QPushButton* resume = box.addButton(QStringLiteral("&Continuar"), QMessageBox::AcceptRole);
    QPushButton* fresh =
        box.addButton(QStringLiteral("&Nova partida"), QMessageBox::DestructiveRole);
    box.setDefaultButton(resume);
    // Escape and the window's close button leave without choosing, through a button not shown.
    QPushButton* leave = box.addButton(QMessageBox::Cancel);
    leave->hide();
    box.setEscapeButton(leave);
    box.exec();
    // The result of exec() is not used; the clicked button decides. Any button other than the two
    // shown, that is the hidden Cancel, gives Closed.
    if (box.clickedButton() == resume) return ResumeAnswer::Continue;
    if (box.clickedButton() == fresh) return ResumeAnswer::NewGame;
    return ResumeAnswer::Closed;
}
