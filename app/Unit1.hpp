#pragma once

#include "conversation/conversation.hpp"
#include "platform/widgets/components.hpp"

#include <string>

using divanel::platform::TButton;
using divanel::platform::TEdit;
using divanel::platform::TForm;
using divanel::platform::TImage;
using divanel::platform::TLabel;
using divanel::platform::TListBox;
using divanel::platform::TMenuItem;
using divanel::platform::TNotebook;
using divanel::platform::TPopupMenu;
using divanel::platform::TSaveDialog;
using divanel::platform::TShape;
using divanel::platform::TTimer;

// The program's one window: a welcome page that asks for the name, and the conversation page
// with the therapist's picture, the transcript and the input row. Unit1.cpp lays it out;
// flow.cpp and saving.cpp hold its handlers.
class TForm1 : public TForm {
public:
    TForm1();

    TNotebook* aabook; // the two pages, one shown at a time
    // "entrada", the welcome page
    TShape* Shape1;   // the coloured ground
    TLabel* Label1;   // the title
    TLabel* Label3;   // advice on writing
    TLabel* Label2;   // "Qual é seu nome?"
    TLabel* Label4;   // credit line
    TLabel* Label5;   // version
    TLabel* Label6;   // web address
    TLabel* Label7;   // disclaimer, first line
    TLabel* Label8;   // disclaimer, second line
    TButton* Button1; // starts the session (the page's default button)
    TEdit* nome;      // the user's name
    // "terapeuta", the conversation page
    TImage* Image1; // the therapist's picture
    TListBox* chat; // the transcript
    TButton* Dizer; // says the line (the page's default button)
    TEdit* input;   // the line being written
    // without a place on screen
    TTimer* falatimer;        // the one-second pause before each reply
    TSaveDialog* save;        // asks where to save the transcript
    TPopupMenu* PopupMenu1;   // the transcript's context menu...
    TMenuItem* Salvardilogo1; // ... and its one item, "Salvar diálogo"

    // The session held in this window: its name, its draws, the reply pending.
    divanel::conversation::Conversation conversa;

    // Event handlers.
    void FormCreate() override;
    void Button1Click();
    void DizerClick();
    void falatimerTimer();
    void Salvardilogo1Click();

    void GerarResposta();
};

extern TForm1* Form1;

// The reply composed at the user's turn, shown when the pause ends.
extern std::string resposta;
