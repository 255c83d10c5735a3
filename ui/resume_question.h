#pragma once

class QWidget;

// What the user answered when a game cut short in this folder was found in the record.
enum class ResumeAnswer { Continue, NewGame, Closed };

// "Continuar a partida interrompida na rodada N?", with "Continuar" (the default, on Return)
// and "Nova partida"; closing the box, or Escape, answers Closed.
ResumeAnswer AskToResume(int round, QWidget* parent = nullptr);
