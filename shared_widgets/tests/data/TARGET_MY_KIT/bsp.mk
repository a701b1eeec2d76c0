# My kit
