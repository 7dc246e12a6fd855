// The conversation: the name starts it, each line said is answered after a one-second pause,
// and the say button stays disabled in between; the session's rules are the conversation's
// (conversa), the window shows them.

#include "app/Unit1.hpp"

using divanel::platform::MessageDlg;
using divanel::platform::Randomize;
using divanel::platform::TMsgDlgBtn;
using divanel::platform::TMsgDlgType;

std::string resposta;

void TForm1::FormCreate() {
    aabook->SetActivePage("entrada");
    Randomize(conversa.random()); // once per run
}

void TForm1::Button1Click() {
    const divanel::conversation::Start start = conversa.start(nome->Text());
    if (!start.started) {
        MessageDlg(start.text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
        return;
    }
    chat->Items().Add(start.text);
    aabook->SetActivePage("terapeuta");
    input->SetFocus();
    Announce(start.text); // a screen reader says it; the focus stays in the input box
}

void TForm1::DizerClick() {
    const std::optional<divanel::conversation::Turn> said = conversa.hear(input->Text());
    if (!said) {
        return; // a reply is pending: nothing is said until it is given
    }
    chat->Items().Add(said->userLine);
    Dizer->SetEnabled(conversa.maySay());
    falatimer->SetEnabled(true);
    chat->SetTopIndex(chat->Items().Count() - 1);
    GerarResposta();
    input->Clear();
}

void TForm1::falatimerTimer() {
    // Nothing is held only when composing the reply failed (which was reported): no line then.
    if (const std::optional<divanel::conversation::Delivery> reply = conversa.deliver()) {
        chat->Items().Add(reply->line);
        Announce(reply->line);
    }
    chat->SetTopIndex(chat->Items().Count() - 1);
    falatimer->SetEnabled(false);
    if (conversa.dropsTypedDuringPause()) {
        input->Clear(); // what was typed during the pause is dropped
    }
    input->SetFocus();
    Dizer->SetEnabled(conversa.maySay());
}

void TForm1::GerarResposta() {
    resposta = conversa.answer(input->Text()).text;
}
