// Placeholder while the program is written; filled in next.
namespace ruleset_cli {}
