// Filled by the radio module.
