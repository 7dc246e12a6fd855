#include "app/Unit1.hpp"

#include "divanel/version.hpp"

using divanel::platform::clBlack;
using divanel::platform::clBtnFace;
using divanel::platform::RGB;
using divanel::platform::TAlignment;
using divanel::platform::TFont;
using divanel::platform::TPage;

TForm1* Form1 = nullptr;

namespace {

const TFont kWindowFont{"MS Sans Serif", -11, false};

} // namespace

// The window as it is laid out: every component back to front, with its place, size, texts,
// fonts and bindings. Coordinates are client pixels.
TForm1::TForm1()
    : TForm("Form1") {
    SetCaption("Divanel");
    SetClientSize(568, 403);
    SetColor(clBtnFace);
    SetFont(kWindowFont);
    SetIcon(":/divanel.ico");
    SetAccessibleName("Divanel");

    aabook = Create<TNotebook>("aabook", *this);
    aabook->SetBounds(0, 0, 568, 403);
    TPage& entrada = aabook->AddPage("entrada");
    TPage& terapeuta = aabook->AddPage("terapeuta");
    entrada.SetAccessibleName("Boas-vindas");
    terapeuta.SetAccessibleName("Sessão");

    Shape1 = Create<TShape>("Shape1", entrada);
    Shape1->SetBounds(0, 0, 568, 403);
    Shape1->SetBrushColor(RGB(254, 234, 207));

    Label1 = Create<TLabel>("Label1", entrada);
    Label1->SetBounds(0, 40, 569, 37);
    Label1->SetCaption("Divanel");
    Label1->SetAlignment(TAlignment::taCenter);
    Label1->SetFont({"Arial", -32, true});

    Label3 = Create<TLabel>("Label3", entrada);
    Label3->SetBounds(0, 160, 569, 25);
    Label3->SetCaption("Ao escrever, procure usar português correto (ortografia e pontuação).");
    Label3->SetAlignment(TAlignment::taCenter);
    Label3->SetFont({"Arial", -16, true});

    Label2 = Create<TLabel>("Label2", entrada);
    Label2->SetBounds(184, 232, 177, 20);
    Label2->SetCaption("Qual é seu nome?");
    Label2->SetAlignment(TAlignment::taCenter);
    Label2->SetFont({"MS Sans Serif", -16, true});

    Label4 = Create<TLabel>("Label4", entrada);
    Label4->SetBounds(8, 96, 553, 13);
    Label4->SetCaption("por Equipe Divanel");
    Label4->SetAlignment(TAlignment::taCenter);

    Label5 = Create<TLabel>("Label5", entrada);
    Label5->SetBounds(8, 80, 553, 13);
    Label5->SetCaption("Versão " + std::string(divanel::kVersion));
    Label5->SetAlignment(TAlignment::taCenter);

    Label6 = Create<TLabel>("Label6", entrada);
    Label6->SetBounds(8, 112, 553, 13);
    Label6->SetCaption("www.divanel.org.br");
    Label6->SetAlignment(TAlignment::taCenter);

    Label7 = Create<TLabel>("Label7", entrada);
    Label7->SetBounds(32, 352, 232, 13);
    Label7->SetCaption("*Este é um programa para fins de entretenimento.");
    Label7->SetAutoSize(true);

    Label8 = Create<TLabel>("Label8", entrada);
    Label8->SetBounds(32, 368, 370, 13);
    Label8->SetCaption(
        "Não deve ser entendido como simulação ou substituição de um terapeuta real.");
    Label8->SetAutoSize(true);

    // The ground is a fixed colour, so the text on it is fixed too: the window text colour of
    // the light palette the page was drawn for, whatever the desktop's palette.
    for (TLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8}) {
        label->SetFontColor(clBlack);
    }

    Button1 = Create<TButton>("Button1", entrada);
    Button1->SetBounds(184, 280, 177, 25);
    Button1->SetCaption("Começar sessão");
    Button1->SetDefault(true);
    Button1->SetTabOrder(0);
    Button1->SetOnClick([this] { Button1Click(); });
    Button1->SetAccessibleName("Começar sessão");
    Button1->SetAccessibleDescription("Começa a conversa com o nome escrito acima");

    nome = Create<TEdit>("nome", entrada);
    nome->SetBounds(184, 256, 177, 21);
    nome->SetTabOrder(1);
    nome->SetAccessibleName("Seu nome");
    nome->SetAccessibleDescription("Escreva seu nome e tecle Enter para começar");

    Image1 = Create<TImage>("Image1", terapeuta);
    Image1->SetBounds(0, 0, 568, 403);
    Image1->LoadJpeg(":/therapist.jpg");
    Image1->SetAccessibleName("A terapeuta, sentada em sua poltrona");
    Image1->SetAccessibleDescription(
        "Desenho em preto e branco: a terapeuta sentada, sobre um fundo branco que escurece até "
        "o preto na parte de baixo, onde ficam o diálogo e a caixa de fala.");

    chat = Create<TListBox>("chat", terapeuta);
    chat->SetBounds(8, 272, 553, 97);
    chat->SetTabOrder(0);
    chat->SetAccessibleName("Diálogo");
    chat->SetAccessibleDescription("As falas da sessão, da primeira à mais recente");

    Dizer = Create<TButton>("Dizer", terapeuta);
    Dizer->SetBounds(472, 376, 89, 21);
    Dizer->SetCaption("Dizer");
    Dizer->SetDefault(true);
    Dizer->SetTabOrder(1);
    Dizer->SetOnClick([this] { DizerClick(); });
    Dizer->SetAccessibleName("Dizer");
    Dizer->SetAccessibleDescription("Diz à terapeuta o que está escrito na caixa ao lado");

    input = Create<TEdit>("input", terapeuta);
    input->SetBounds(8, 376, 457, 21);
    input->SetTabOrder(2);
    input->SetAccessibleName("Sua fala");
    input->SetAccessibleDescription("Escreva o que quer dizer e tecle Enter");

    falatimer = Create<TTimer>("falatimer", *this);
    falatimer->SetOnTimer([this] { falatimerTimer(); });

    save = Create<TSaveDialog>("save", *this);
    save->SetFilter("Arquivos de text (*.txt)|*.txt");

    PopupMenu1 = Create<TPopupMenu>("PopupMenu1", *this);
    Salvardilogo1 = &PopupMenu1->AddItem("Salvardilogo1", "Salvar diálogo");
    Salvardilogo1->SetOnClick([this] { Salvardilogo1Click(); });
    chat->SetPopupMenu(PopupMenu1);

    ApplyTabOrder();
    SetActiveControl(nome);
}
