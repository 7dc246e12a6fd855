#pragma once

// What both programs' --version say after their first line, as GNU programs say it: the
// copyright as packaging/copyright gives it, and the licence. A copy, byte for byte.

namespace divanel::tests {

inline constexpr const char* kVersionNotice =
    "Copyright (C) 2026 Equipe Divanel <equipe@divanel.org.br>\n"
    "Licença MIT <https://opensource.org/licenses/MIT>.\n"
    "Este é um software livre: você é livre para alterá-lo e redistribuí-lo.\n"
    "NÃO HÁ QUALQUER GARANTIA, na máxima extensão permitida em lei.\n";

} // namespace divanel::tests
