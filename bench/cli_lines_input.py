#!/usr/bin/python3
"""The lines bench/cli_lines.sh pipes into divanel-cli: a name, then LINES lines of a mix as
people type it, always the same for the same count (a seeded generator of Python's own).

  /usr/bin/python3 bench/cli_lines_input.py LINES > input.txt

Of every hundred lines, about: 55 Portuguese sentences, most with a rule's keyword; 25 with
accented letters (precomposed, as keyboards give them); 5 ASCII without keywords; and 15 hostile
ones: bytes that are not UTF-8, emoji, letters and combining marks (e and U+0301, marks of two
classes), text Windows-1252 lacks, C0 and C1 controls, CR LF line ends; one in two hundred is
long (2 to 8 kB).
"""

import random
import sys

SENTENCES = [
    "Eu não consigo dormir direito",
    "Acho que te amo de verdade",
    "Minha mãe sempre diz que eu sou preguiçoso",
    "Meu pai trabalha demais e nunca está em casa",
    "Ele não liga para mim",
    "Ela disse que estava triste",
    "Tenho medo de ficar sozinho",
    "O problema é o dinheiro",
    "Estou cansado de tudo isso",
    "Amanhã eu tenho uma prova difícil",
    "Você acha que eu devia mudar de emprego?",
    "Não sei o que fazer com a minha vida",
    "Tchau, até amanhã",
    "Eu chorei o dia inteiro",
    "Sinto muita raiva do meu chefe",
    "Estou muito ansioso com o trabalho",
    "Não tenho tempo para nada",
    "A paixão acabou",
    "Meu gato morreu semana passada",
    "Que merda de dia",
    "Ando com muito stress",
    "Estou feliz hoje",
    "Tenho um transtorno de ansiedade",
    "Ele me deixou nervoso",
    "Por que as pessoas são assim?",
    "Meu irmão quer matar o vizinho",
    "Eu procrastino tudo",
]

ASCII = [
    "ok",
    "hmm",
    "I think so",
    "yes yes yes",
    "what do you mean",
    "nothing really",
    "it was a long day at the office and then I went home",
]

ACCENTED = [
    "É a primeira vez que falo disso",
    "Ação e reação, é o que dizem",
    "Às vezes penso que não há solução",
    "Você é muito paciente comigo",
    "Coração partido, cabeça cheia",
    "Não é fácil ser pai",
    "Estou com saudade da minha avó",
    "Ninguém me entende, só você",
    "A lição de hoje: não confie em ninguém",
    "Fui à praia e voltei à noite",
    "Custou 5 € e foi caro",
    "«Fala sério», ela disse",
]

LONG = [
    lambda r: ("Minha mãe diz " * r.randint(150, 600)).encode(),
    lambda r: ("e\u0301" * r.randint(700, 2700)).encode(),
    lambda r: ("problema " * r.randint(200, 900) + "?").encode(),
]

HOSTILE = [
    lambda r: b"\xff\xfe n\xe3o sei \xc3\x28 \xed\xa0\x80 \xf4\x90\x80\x80 fim",
    lambda r: "Estou feliz 😀😀 mas com medo 😱".encode(),
    lambda r: "Voce\u0302 e\u0301 uma pessoa trista\u0303o".encode(),
    lambda r: ("a" + "\u0301\u0316" * r.randint(3, 40) + " triste").encode(),
    lambda r: "中文 não 한국어 Ωμέγα ‘aspas’ “duplas” … — €".encode(),
    lambda r: b"ctrl \x01\x02\x1b[31m vermelho \x7f \xc2\x85 \xc2\x9b fim",
    lambda r: "Windows\r".encode(),
    lambda r: "Z\u0351\u0300\u0301\u0302\u0303a\u0308lgo 🙂 \u1e9b\u0323".encode(),
]


def line(r):
    roll = r.random()
    if roll < 0.55:
        return r.choice(SENTENCES).encode()
    if roll < 0.80:
        return r.choice(ACCENTED).encode()
    if roll < 0.85:
        return r.choice(ASCII).encode()
    if roll < 0.995:
        return r.choice(HOSTILE)(r)
    return r.choice(LONG)(r)


def main():
    count = int(sys.argv[1])
    r = random.Random(1)
    out = sys.stdout.buffer
    out.write("Ana Lúcia\n".encode())
    for _ in range(count):
        out.write(line(r) + b"\n")


main()
