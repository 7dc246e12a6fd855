/*
 * Keeps the reply table as compile-time data that owns no memory. Each Response holds views into
 * string literals that last for the whole program, and each Rule stores its keywords and responses
 * in fixed arrays with counts, handing out only the filled part as spans. Because every Rule has
 * the same fixed capacity, kRules can be one constexpr array built from nested brace lists. The
 * limits match the fullest entries: rule 0 fills all thirty response slots and rule 26 all ten
 * keyword slots. textFor and assignTextFor build the shown reply, splicing the user's name between
 * two views when the response carries one.
 */
#pragma once

// The therapist's rules and everything it can say, in the order the rules are tried.
// Rule 0 is the default set: no keywords, always applies, always first. Each later rule
// replaces the reply when one of its keywords occurs in the line. A draw of k selects the
// rule's responses()[k], counting from 0. Texts are UTF-8 and must stay byte-exact.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace divanel::engine {

// A response is a fixed text, or a text, the user's name and a text after it, joined with
// nothing between.
struct Response {
    // Both views point into string literals in kRules, so a Response copies cheaply and never owns
    // text. A default Response, as in a Rule's unused slots, has an empty text and carries no
    // name.
    std::string_view text;        // the whole text, or what comes before the name
    std::string_view afterName{}; // what follows the name, when it carries one
    // Decides whether the name and afterName are used at all. A fixed text leaves it false and
    // afterName empty, so its text is shown alone.
    bool carriesName = false;

    // Used when a Rule's array of Responses is value-initialized before the constructor fills it;
    // slots past the count keep this empty value.
    constexpr Response() = default;
    // Implicit, so a fixed text reads as a plain literal in the table.
    constexpr Response(const char* fixed)
        : text(fixed) {}
    // Sets carriesName even when both parts are empty, so such a response would show just the
    // name.
    constexpr Response(std::string_view beforeName, std::string_view after)
        : text(beforeName)
        , afterName(after)
        , carriesName(true) {}

    // The text as the user sees it, the name inserted exactly as given.
    std::string textFor(std::string_view name) const {
        // Builds a new string on each call; a caller showing many replies can reuse one buffer
        // through assignTextFor instead, and both give the same text.
        std::string shown;
        assignTextFor(shown, name);
        return shown;
    }
    // The same in shown, whose memory is used again where it has room.
    void assignTextFor(std::string& shown, std::string_view name) const {
        // assign replaces whatever shown held, so nothing of an earlier reply survives, and it
        // reuses the buffer's capacity when the new text fits.
        shown.assign(text);
        if (carriesName) {
            // The name goes in as given, with no trimming or checks. For example, withName("Tchau
            // ", ". Foi um prazer. Te espero amanhã.") with the name "N" gives "Tchau N. Foi um
            // prazer. Te espero amanhã.". With an empty name it gives "Tchau . Foi um prazer. Te
            // espero amanhã.", with the space before the name left in place.
            shown.append(name).append(afterName);
        }
    }
};

// Marks each name-carrying entry in the table by name. It makes the same Response as the two-view
// constructor, its first argument being the text before the name.
constexpr Response withName(std::string_view beforeName, std::string_view afterName) {
    return Response(beforeName, afterName);
}

// These are the capacities of every Rule, not just the largest: each Rule holds kMaxKeywords views
// and kMaxResponses Responses whatever its counts, so raising either grows all 34 entries of
// kRules. Lowering either below the fullest rule (ten keywords in rule 26, thirty responses in
// rule 0) makes the constructor index past its array. For the constexpr kRules that is not a
// constant expression, so the table no longer compiles.
inline constexpr std::size_t kMaxKeywords = 10;
inline constexpr std::size_t kMaxResponses = 30;

// One table entry. Keywords and responses are kept in the order of their brace lists, so a
// response's position in its list is its index in responses().
class Rule {
public:
    // The counts come straight from the list sizes, and the limits hold only because every list in
    // kRules fits them, the fullest ones exactly. As kRules is constexpr, this runs while the
    // table is compiled, not at startup.
    constexpr Rule(std::initializer_list<std::string_view> keywords,
                   std::initializer_list<Response> responses)
        : keywordCount_(keywords.size())
        , responseCount_(responses.size()) {
        // Copies each keyword view in list order. For rule 1, the single keyword lands in slot 0
        // and keywordCount_ is 1, while the other nine slots stay empty views.
        std::size_t i = 0;
        for (std::string_view k : keywords) {
            keywords_[i++] = k;
        }
        // The same index is reused for responses. Rule 1's three texts fill slots 0 to 2 and
        // responseCount_ is 3, while slots 3 to 29 keep default Responses.
        i = 0;
        for (const Response& r : responses) {
            responses_[i++] = r;
        }
    }

    // Only the filled prefix is visible, so empty slots never reach a caller. Rule 0, built from
    // an empty list, gives an empty span.
    constexpr std::span<const std::string_view> keywords() const {
        return {keywords_.data(), keywordCount_};
    }
    // Its size is the range for a draw: rule 1 accepts 0 to 2 and rule 0 accepts 0 to 29. An index
    // at or past size() falls outside the span.
    constexpr std::span<const Response> responses() const {
        return {responses_.data(), responseCount_};
    }

private:
    // Fixed arrays rather than allocating containers, so a Rule can be built and stored in a
    // constant expression. The empty initializers give every slot a value before the constructor
    // fills the used ones.
    std::array<std::string_view, kMaxKeywords> keywords_{};
    std::array<Response, kMaxResponses> responses_{};
    // Set only from the constructor's list sizes and never changed afterwards, so the spans stay
    // within the arrays as long as those sizes fit the limits.
    std::size_t keywordCount_;
    std::size_t responseCount_;
};

// clang-format off
inline constexpr std::array<Rule, 34> kRules{
    // 0: default set
    Rule{{},
         {
             "Me diga, o que está passando pela sua cabeça agora?",
             "Fale-me um pouco sobre sua infância.",
             "E de que forma isso está relacionado com o seu problema?",
             "Entendo.",
             "Você poderia me explicar um pouco melhor?",
             "Fale mais sobre isso.",
             "Como é para você me contar isso?",
             "Eu sei como você se sente.",
             "Perdão, você poderia repetir isso?",
             "Tem certeza que é sobre isso que você quer falar comigo hoje?",
             "Continue.",
             "Isso me diz muito sobre quem você é.",
             "Você tem certeza disso?",
             "Eu não sei o que dizer.",
             "Sei.",
             "Uhum.",
             "Como você se sente em relação a isso?",
             "Isso parece te atingir muito.",
             "Me desculpe, mas... tem alguma coisa te incomodando?",
             "Você quer mesmo que eu acredito nisso?",
             "Eu imaginei que você ia dizer isso.",
             "Mesmo?",
             "Sobre o que mais você gostaria de falar?",
             "Não sei se entendo o que você quer dizer com isso.",
             "Não é a primeira vez que ouço isso.",
             "Você está mudando de assunto?",
             withName("De que outra forma eu poderia te ajudar, ", "?"),
             "E o que isso quer dizer?",
             "Esse é um pensamento seu?",
             "...",
         }},
    // 1: negation
    Rule{{" não"},
         {
             "Talvez você precise pensar mais sobre isso.",
             "Poderia ser diferente, não?",
             "Onde você acha que pode chegar assim?",
         }},
    // 2: love and passion
    Rule{{" amo ", "paix"},
         {
             "É difícil para você falar sobre isso?",
             "Seu rosto muda quando você fala sobre isso.",
             "Isso te faz sofrer?",
             "Todo mundo é um pouco assim.",
             "Você saberia colocar esse sentimento em palavras?",
         }},
    // 3: declarations of love
    Rule{{"te amo"},
         {
             "Não acredito que isso seja possível.",
             "Talvez você só esteja deslocando esse sentimento para mim.",
             "Desde quando você se sente assim?",
         }},
    // 4: crying
    Rule{{"chor"},
         {
             "Acredito que chorar seja um direito de todos.",
             "Está tudo bem.",
             "Chorar não é a melhor forma de lidar com os problemas, é só uma fuga.",
         }},
    // 5: a man (ele)
    Rule{{" ele ", "Ele "},
         {
             "Você já disse isso a ele?",
             "Como você acha que ele percebe isso?",
             "O que ele tem a ver com você ter procurado a terapia?",
             "Sim, mas... e você?",
             "Acho que isso me diz mais sobre você do que sobre ele.",
         }},
    // 6: a woman (ela)
    Rule{{" ela ", "Ela "},
         {
             "Você já disse isso a ela?",
             "Como você acha que ela percebe isso?",
             "O que ela tem a ver com você ter procurado a terapia?",
             "Sim, mas... e você?",
             "Acho que isso me diz mais sobre você do que sobre ela.",
         }},
    // 7: sex
    Rule{{"sex"},
         {
             "Por quê você está me dizendo isso?",
             "Você poderia dizer isso de novo?",
             "Você já contou isso para alguém?",
             "É a primeira vez?",
             "Você parece desconfortável em falar sobre isso.",
             "Você precisa aprender a falar melhor sobre isso.",
             "Sinto que você não está me dizendo toda a verdade.",
             "Alguém mais sabe disso?",
             "Quem você gostaria que fizesse isso com você?",
             withName("Você me diverte, ", "!"),
         }},
    // 8: sadness
    Rule{{"triste"},
         {
             "É normal sentir-se triste diante disso.",
             "A tristeza nem sempre é um sentimento ruim.",
             "Eu vejo que você fica triste em me contar isso.",
             "Qual o problema em sentir-se triste?",
             "Não creio que seja um problema a ser resolvido agora.",
         }},
    // 9: happiness
    Rule{{"eliz"},
         {
             "Fico feliz.",
             "Que bom.",
             "Aproveite esse momento então.",
             "O que te deixou assim?",
             "Me conte o que aconteceu.",
         }},
    // 10: homosexuality
    Rule{{"gay", "omossexual"},
         {
             "Você já contou isso para os seus pais?",
             "É difícil para você aceitar essa situação?",
             "O pior preconceito é aquele que vem de nós mesmos.",
         }},
    // 11: problems
    Rule{{"roblem"},
         {
             "Será realmente este o problema?",
             "E você já pensou em uma solução?",
             "Não sei se compreendo o que você quer dizer.",
             "Parece realmente difícil.",
             "Você já tentou lidar com isso?",
             "O que você vai fazer agora?",
             "Tente enxergar essa situação por outro ângulo.",
         }},
    // 12: father
    Rule{{"pai"},
         {
             "Sinto um pouco de raiva na sua voz em me dizer isso.",
             "Qual é a opinião dele sobre isso?",
             "Você já disse isso a ele?",
             "De que forma isso se reflete no seu passado?",
             "Foi sempre assim?",
         }},
    // 13: mother
    Rule{{"mãe"},
         {
             "Foi sempre assim?",
             "Você já disse isso a ela?",
             "Qual você acha que é a intenção dela?",
             "O que você falaria para sua mãe se ela estivesse aqui agora?",
             "De que forma isso se reflete em quem você é?",
         }},
    // 14: tomorrow
    Rule{{"amanhã", "Amanhã"},
         {
             "Amanhã é outro dia. Vamos falar sobre hoje.",
             "Por que não hoje?",
             "O futuro é incerto.",
         }},
    // 15: tiredness
    Rule{{"cansa"},
         {
             "É difícil quando você não sabe se é isso mesmo que devia estar fazendo.",
             "Tem sido assim sempre?",
             "Como você poderia fazer diferente?",
         }},
    // 16: work
    Rule{{"rabalh"},
         {
             "Você sente orgulho em dizer isso?",
             "Alguns problemas não têm solução. Alguns problemas sequer são problemas.",
             "Você mudaria isso na sua vida?",
         }},
    // 17: difficulty
    Rule{{"ifícil", "ificil"},
         {
             "E quem falou que tem que ser fácil?",
             "E se você tentar?",
             "O que exatamente é difícil?",
         }},
    // 18: fear
    Rule{{"medo", "Medo"},
         {
             "Às vezes o medo é uma forma de nos proteger.",
             "Como seria se o medo não existisse?",
             "Você tem medo de que, realmente?",
             "Qual é a pior coisa que pode acontecer?",
             "O medo pode ser paralizante.",
         }},
    // 19: disorders
    Rule{{"ranstorn"},
         {
             "Já foi feito algum tipo de diagnóstico?",
             "Você sente que isso não faz parte de você?",
             "Qual é o impacto disso sobre sua vida?",
             "Seria o caso de procurar um médico?",
             "Você toma algum tipo de medicamento?",
         }},
    // 20: laziness and procrastination
    Rule{{"reguiça", "rocrast"},
         {
             "A preguiça pode ser uma fuga.",
             "Talvez você esteja investindo energia nas coisas erradas.",
             "O que você gostaria de estar fazendo?",
         }},
    // 21: anger and nerves
    Rule{{"aiva", "nervos"},
         {
             "A raiva só é ruim quando não é externalizada.",
             "Você sente raiva de si mesmo?",
             "Por favor, procure se acalmar.",
             "Você parece não saber lidar com isso.",
         }},
    // 22: time
    Rule{{"empo"},
         {
             "Será mesmo uma questão de tempo?",
             "O tempo nem sempre é a solução.",
             "De nada vale o tempo se você não sabe aproveitá-lo.",
             "É. Só o tempo dirá.",
             "O que você vai fazer com o tempo que tem então?",
         }},
    // 23: change
    Rule{{" muda"},
         {
             "Às vezes mudar é realmente inevitável.",
             "O que você quer mudar realmente?",
             "Isso mudaria alguma coisa?",
             "Me parece que isso é importante para você.",
             "Isso envolveria algum tipo de risco?",
         }},
    // 24: money
    Rule{{"inheiro"},
         {
             "O dinheiro parece ser a solução de tudo, até você tê-lo, e perceber que não é.",
             "Você não está mudando o problema de lugar?",
             "Seria bom se fosse simples assim, não?",
             "Se você tivesse muito dinheiro, o que seria diferente?",
         }},
    // 25: death
    Rule{{"mort", " morr"},
         {
             "Isso parece te deixar triste.",
             "A morte faz parte da vida.",
             "Você tem dificuldade de lidar com perdas?",
             "Como você lida com isso?",
             "Qual impacto isso tem sobre sua vida?",
         }},
    // 26: swearing
    Rule{{"fod", "Fod", "tomar no", "porra ", "merda", "bosta", "ucet", "aralho", "cacete", "puta"},
         {
             "Você não vai chegar a lugar nenhum falando assim.",
             "Você acha que me incomoda ouvir isso?",
             withName("Talvez seja melhor encerrarmos nossa sessão agora. Tenha um bom dia, ", "."),
             "Cuidado com as palavras.",
             "Eu gostaria que você se acalmasse.",
             "Isso aqui é sua terapia. Você sente que falar assim vai te deixar melhor?",
             "Por que você está falando assim?",
             "Estou sem palavras.",
             "Você é assim com todo mundo?",
             "De onde vem essa raiva?",
         }},
    // 27: killing
    Rule{{" matar", "Matar"},
         {
             "Não acredito que isso vá acontecer.",
             "Não me parece uma boa ideia.",
             "Como seria se isso acontecesse?",
             "Há quanto tempo você tem pensado nisso?",
         }},
    // 28: stress
    Rule{{"stress"},
         {
             "Talvez você não esteja sabendo lidar com isso.",
             "Você acha que é possível mudar isso?",
             "Há quanto tempo tem sentido isso?",
             "Você consegue imaginar sua vida de outra forma?",
             "Será que outras pessoas não passam por isso também?",
         }},
    // 29: anxiety
    Rule{{"ansi"},
         {
             "O que você sente exatamente?",
             "Com que frequência isso acontece?",
             "Imagino que seja uma sensação incômoda.",
             "Isso te traz outros tipos de problema?",
             "Há quanto tempo tem sentido isso?",
             "Às vezes precisamos da ansiedade para funcionar bem.",
             "Você já procurou um médico?",
         }},
    // 30: not knowing
    Rule{{"ão sei", "ao sei"},
         {
             "Procure refletir sobre isso.",
             "Será que não?",
             "Não sabe ou não quer me dizer?",
         }},
    // 31: goodbye
    Rule{{"tchau", "Tchau"},
         {
             withName("Tchau ", ". Foi um prazer. Te espero amanhã."),
             "Nossa sessão ainda não terminou.",
             "Você precisa mesmo ir?",
             "Eu falei alguma coisa que te incomodou?",
             "Tchau.",
             withName("Tenha um bom dia, ", "."),
         }},
    // 32: questions
    Rule{{"?"},
         {
             "Por que você está me perguntando isso?",
             "O que você acha?",
             "Acredito que não é essa a pergunta que deve ser respondida.",
             "O que exatamente você quer saber?",
             "Realmente não sei como te responder isso.",
             "A impressão que eu tenho é que você está adotando uma postura defensiva.",
             "Faz diferença?",
             "Eu acredito que você já sabe a resposta para isso.",
             "Não sou eu quem vou te dar as respostas.",
             "É um mistério.",
             "Honestamente, eu não sei.",
             "Também gostaria de saber.",
             "É uma boa pergunta.",
             "Tenho minhas dúvidas.",
             "Que tipo de pergunta é essa?",
         }},
    // 33: talk about the therapist
    Rule{{"ocê", "vc"},
         {
             "Não estamos aqui para falar sobre mim.",
             "É sobre isso que você quer falar?",
             "O que importa é como isso tudo é para você.",
             "Não sou eu quem está em questão.",
             "Eu?",
             "Acredito que não foi para falar disso que você buscou a terapia.",
         }},
};
// clang-format on

} // namespace divanel::engine
