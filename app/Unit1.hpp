#pragma once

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
// with the therapist's picture, the transcript and the input row.
class TForm1 : public TForm {
public:
    TForm1();

    TNotebook* aabook;
    // "entrada"
    TShape* Shape1;
    TLabel* Label1;
    TLabel* Label3;
    TLabel* Label2;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label8;
    TButton* Button1;
    TEdit* nome;
    // "terapeuta"
    TImage* Image1;
    TListBox* chat;
    TButton* Dizer;
    TEdit* input;
    // without a place on screen
    TTimer* falatimer;
    TSaveDialog* save;
    TPopupMenu* PopupMenu1;
    TMenuItem* Salvardilogo1;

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
