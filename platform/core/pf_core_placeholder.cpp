// replaced by the core platform sources
