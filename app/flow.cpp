// The conversation: the name starts it, each line said is answered after a one-second pause,
// and the say button stays disabled in between, so at most one reply is pending.

#include "app/Unit1.hpp"
#include "conversation/lines.hpp"
#include "conversation/program_random.hpp"
#include "conversation/turn.hpp"
#include "engine/reply.hpp"

using divanel::platform::MessageDlg;
using divanel::platform::Randomize;
using divanel::platform::TMsgDlgBtn;
using divanel::platform::TMsgDlgType;

std::string resposta;

void TForm1::FormCreate() {
    aabook->SetActivePage("entrada");
    Randomize(); // once per run
}

void TForm1::Button1Click() {
    const std::optional<std::string> greeting = divanel::conversation::start(nome->Text());
    if (!greeting) {
        MessageDlg(divanel::conversation::kNameMissing, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
        return;
    }
    chat->Items().Add(*greeting);
    aabook->SetActivePage("terapeuta");
    input->SetFocus();
    Announce(*greeting); // a screen reader says it; the focus stays in the input box
}

void TForm1::DizerClick() {
    chat->Items().Add(divanel::conversation::user(nome->Text(), input->Text()));
    Dizer->SetEnabled(false);
    falatimer->SetEnabled(true);
    chat->SetTopIndex(chat->Items().Count() - 1);
    GerarResposta();
    input->Clear();
}

void TForm1::falatimerTimer() {
    const std::string reply = divanel::conversation::deliver(resposta);
    chat->Items().Add(reply);
    Announce(reply);
    chat->SetTopIndex(chat->Items().Count() - 1);
    falatimer->SetEnabled(false);
    input->Clear(); // what was typed during the pause is dropped
    input->SetFocus();
    Dizer->SetEnabled(true);
}

void TForm1::GerarResposta() {
    divanel::conversation::ProgramRandom random;
    resposta = divanel::engine::compose(input->Text(), nome->Text(), random).text;
}
