signature:
  version: 1
  algorithm: Ed25519
  key_id: secure-config-v1
  value: 5ahBk2KLGiS0dR8o/NZ3XfyxXfqYq7Wd/R93UI0RnaxM8J5emXvq/8R2o6P+UBO4NzhPGd+KpWkDpEGvM7SaDg==
